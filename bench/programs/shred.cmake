kelvra_bench(shred SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/programs/shred.cpp LIBS KelvraFramework)
