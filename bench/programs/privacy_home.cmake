kelvra_bench(privacy_home SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/programs/privacy_home.cpp LIBS app_core)
