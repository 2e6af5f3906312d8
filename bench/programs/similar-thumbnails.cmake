kelvra_bench(similar-thumbnails SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/programs/similar-thumbnails.cpp LIBS app_core)
