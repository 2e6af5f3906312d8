kelvra_bench(check_propagation SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/programs/check_propagation.cpp LIBS app_core Qt6::Widgets)
