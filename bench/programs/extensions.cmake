kelvra_bench(extensions SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/programs/extensions.cpp LIBS KelvraFramework)
