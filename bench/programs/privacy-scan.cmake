kelvra_bench(privacy-scan SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/programs/privacy-scan.cpp LIBS KelvraFramework)
