kelvra_bench(list-rows SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/programs/list-rows.cpp LIBS app_core)
