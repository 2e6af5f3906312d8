kelvra_bench(disk-analysis SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/programs/disk-analysis.cpp LIBS KelvraFramework)
