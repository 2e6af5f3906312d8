kelvra_bench(shredder SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/programs/shredder.cpp LIBS app_core)
