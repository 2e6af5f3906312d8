kelvra_bench(privacy-clean SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/programs/privacy-clean.cpp LIBS KelvraFramework)
