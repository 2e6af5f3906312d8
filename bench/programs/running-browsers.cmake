kelvra_bench(running-browsers SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/programs/running-browsers.cpp LIBS kit Qt6::Widgets)
