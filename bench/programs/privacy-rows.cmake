kelvra_bench(privacy-rows SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/programs/privacy-rows.cpp LIBS app_core)
