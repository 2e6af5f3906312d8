kelvra_bench(outline_rows SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/programs/outline_rows.cpp LIBS kit Qt6::Widgets)
