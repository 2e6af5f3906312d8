kelvra_bench(large-old-scan SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/programs/large-old-scan.cpp LIBS app_core Qt6::Widgets)
