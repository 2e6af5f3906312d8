kelvra_bench(walk-size SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/programs/walk-size.cpp LIBS KelvraFramework)
