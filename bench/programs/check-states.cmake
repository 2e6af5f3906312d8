kelvra_bench(check-states SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/programs/check-states.cpp LIBS app_core)
