kelvra_bench(uninstaller-screens SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/programs/uninstaller-screens.cpp LIBS app_core)
