kelvra_bench(privacy_results SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/programs/privacy_results.cpp LIBS app_core)
