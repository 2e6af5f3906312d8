kelvra_bench(system-junk-scan SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/programs/system-junk-scan.cpp LIBS app_core)
