kelvra_bench(zerade-gunzip SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/programs/zerade-gunzip.cpp LIBS Zerade)
