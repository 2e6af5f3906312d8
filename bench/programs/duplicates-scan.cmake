kelvra_bench(duplicates-scan SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/programs/duplicates-scan.cpp LIBS KelvraFramework)
