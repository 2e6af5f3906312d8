kelvra_bench(enumerate SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/programs/enumerate.cpp LIBS KelvraPlatform)
