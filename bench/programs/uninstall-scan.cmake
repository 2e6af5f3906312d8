kelvra_bench(uninstall-scan SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/programs/uninstall-scan.cpp LIBS KelvraFramework)
