kelvra_bench(system-junk-screen SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/programs/system-junk-screen.cpp LIBS app_core Qt6::Widgets)
