kelvra_bench(large-old-review SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/programs/large-old-review.cpp LIBS app_core Qt6::Widgets)
add_dependencies(large-old-review bundle_resources)
