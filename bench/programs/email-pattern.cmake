kelvra_bench(email-pattern SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/programs/email-pattern.cpp LIBS app_core)
