kelvra_bench(similar-fingerprint SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/programs/similar-fingerprint.cpp LIBS KelvraFramework)
