kelvra_bench(zerade-list SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/programs/zerade-list.cpp LIBS Zerade)
