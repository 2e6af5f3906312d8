# Sources are collected per folder so a new class pair needs no edit of any CMake file.
# Files named main.cpp are left to the executable that owns them.
function(kelvra_collect_sources out)
  set(result "")
  foreach(dir IN LISTS ARGN)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS
         "${dir}/*.cpp" "${dir}/*.c" "${dir}/*.h" "${dir}/*.hpp")
    list(APPEND result ${found})
  endforeach()
  list(FILTER result EXCLUDE REGEX "/main\\.cpp$")
  list(FILTER result EXCLUDE REGEX "/fuzz/")
  set(${out} ${result} PARENT_SCOPE)
endfunction()

function(kelvra_shared_library name)
  set_target_properties(${name} PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY "${KELVRA_FRAMEWORKS_DIR}"
    CXX_VISIBILITY_PRESET default)
  target_include_directories(${name} PUBLIC "${CMAKE_BINARY_DIR}/generated")
endfunction()

# A program inside the bundle finds the bundle's Frameworks folder relative to itself.
function(kelvra_bundle_program name dir rpath_to_contents)
  set_target_properties(${name} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY "${dir}"
    BUILD_RPATH "$ORIGIN/${rpath_to_contents}/Frameworks")
endfunction()

function(kelvra_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${KELVRA_BENCH_DIR}")
  # The programs read the build's bundle (Feature.plist, texts, pictures).
  add_dependencies(${name} bundle_resources)
endfunction()

# One GoogleTest binary per library or application; each test case runs as its own process.
function(kelvra_test name)
  cmake_parse_arguments(T "QT" "" "DIRS;LIBS" ${ARGN})
  kelvra_collect_sources(srcs ${T_DIRS})
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_include_directories(${name} PRIVATE "${CMAKE_SOURCE_DIR}/tests/support" "${CMAKE_BINARY_DIR}/generated")
  if(T_QT)
    target_sources(${name} PRIVATE "${CMAKE_SOURCE_DIR}/tests/support/QtTestMain.cpp"
                   "${CMAKE_SOURCE_DIR}/tests/support/qt/FakeBusService.cpp")
    target_include_directories(${name} PRIVATE "${CMAKE_SOURCE_DIR}/tests/support/qt")
    target_link_libraries(${name} PRIVATE ${T_LIBS} kelvra_test_support GTest::gtest GTest::gmock Qt6::Widgets Qt6::Test Qt6::DBus)
  else()
    target_link_libraries(${name} PRIVATE ${T_LIBS} kelvra_test_support GTest::gtest_main GTest::gmock)
  endif()
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests"
                                           BUILD_RPATH "${KELVRA_FRAMEWORKS_DIR}")
  # Qt keeps process-lifetime allocations that LeakSanitizer would report on every test.
  if(T_QT)
    set(env "QT_QPA_PLATFORM=offscreen;ASAN_OPTIONS=detect_leaks=0")
  else()
    set(env "QT_QPA_PLATFORM=offscreen")
  endif()
  # Qt tests talk to the session bus (fake portals and file managers claim well-known names), so
  # each test process gets a private bus of its own and parallel tests cannot answer each other.
  if(T_QT)
    find_program(KELVRA_DBUS_RUN_SESSION dbus-run-session)
    if(KELVRA_DBUS_RUN_SESSION)
      set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${KELVRA_DBUS_RUN_SESSION};--")
    endif()
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "${env}" LABELS "${name}")
endfunction()

# Ninja's depfile reader splits paths at '&', so it records no header dependency of a source in a folder
# like "Data&DD" and no dependency on a header there: an edit would leave stale objects behind. Those
# dependencies are declared here instead, conservatively: such sources depend on every project header,
# every other source of the targets on every header of such folders.
function(kelvra_ampersand_dependencies)
  file(GLOB_RECURSE all_headers CONFIGURE_DEPENDS
       "${CMAKE_SOURCE_DIR}/app/*.h" "${CMAKE_SOURCE_DIR}/kit/*.h" "${CMAKE_SOURCE_DIR}/engine/*.h"
       "${CMAKE_SOURCE_DIR}/platform/*.h" "${CMAKE_SOURCE_DIR}/threading/*.h" "${CMAKE_SOURCE_DIR}/tests/*.h")
  set(amp_headers ${all_headers})
  list(FILTER amp_headers INCLUDE REGEX "&")
  foreach(target IN LISTS ARGN)
    if(NOT TARGET ${target})
      continue()
    endif()
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    foreach(source IN LISTS sources)
      if(NOT source MATCHES "\\.(cpp|c)$")
        continue()
      endif()
      if(source MATCHES "&")
        set_source_files_properties("${source}" TARGET_DIRECTORY ${target} PROPERTIES OBJECT_DEPENDS "${all_headers}")
      else()
        set_source_files_properties("${source}" TARGET_DIRECTORY ${target} PROPERTIES OBJECT_DEPENDS "${amp_headers}")
      endif()
    endforeach()
  endforeach()
endfunction()
