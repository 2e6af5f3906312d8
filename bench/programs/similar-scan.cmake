kelvra_bench(similar-scan SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/programs/similar-scan.cpp LIBS KelvraFramework)
