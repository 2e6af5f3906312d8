kelvra_bench(optimization SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/programs/optimization.cpp LIBS KelvraFramework)
