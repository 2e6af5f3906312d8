kelvra_bench(duplicate-review SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/programs/duplicate-review.cpp LIBS app_core Qt6::Widgets)
