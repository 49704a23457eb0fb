# Helpers shared by the module CMakeLists files.
#
# Sources are gathered by glob so that a new file needs no edit here; CONFIGURE_DEPENDS makes the
# build notice added or removed files.

# appliance_sources(<var> <dir>...): every .cpp/.c below the folders, without tests, tools, benchmarks, fuzz targets and main.cpp.
function(appliance_sources out)
  set(result)
  foreach(dir ${ARGN})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
    list(APPEND result ${found})
  endforeach()
  list(FILTER result EXCLUDE REGEX "/(tests|tools|bench|fuzz)/")
  list(FILTER result EXCLUDE REGEX "/main\\.cpp$")
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# appliance_tests(<prefix> LIBS <libs>...): one test program for each *_test.cpp below tests/ of
# the current folder (tests/<room>/ keeps a room's tests together); every test case becomes its own
# CTest test so that ctest -j spreads them.
function(appliance_tests prefix)
  if(NOT APPLIANCE_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "" "LIBS" ${ARGN})
  file(GLOB_RECURSE test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*_test.cpp)
  list(FILTER test_sources EXCLUDE REGEX "/support/")
  file(GLOB test_support CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/support/*.cpp)
  if(test_support)
    add_library(${prefix}_test_support STATIC ${test_support})
    target_link_libraries(${prefix}_test_support PUBLIC ${T_LIBS} GTest::gtest GTest::gmock)
    set(support ${prefix}_test_support)
  endif()
  foreach(src ${test_sources})
    get_filename_component(name ${src} NAME_WE)
    set(target ${prefix}_${name})
    add_executable(${target} ${src})
    target_link_libraries(${target} PRIVATE ${support} ${T_LIBS} GTest::gtest GTest::gmock
                                            GTest::gtest_main)
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST
                         PROPERTIES ENVIRONMENT "APPLIANCE_BUILD_DIR=${CMAKE_BINARY_DIR}"
                         DISCOVERY_TIMEOUT 30)
  endforeach()
endfunction()

# appliance_library(<name> <sources>...): a static library of the module, or an interface library
# while the module has no sources yet.
function(appliance_library name)
  if(ARGN)
    add_library(${name} STATIC ${ARGN})
    set(scope PUBLIC)
  else()
    add_library(${name} INTERFACE)
    set(scope INTERFACE)
  endif()
  target_include_directories(${name} ${scope} ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} ${scope} common platform Threads::Threads)
endfunction()

# appliance_fuzz_targets(LIBS <libs>...): with APPLIANCE_FUZZ, one libFuzzer program for each
# fuzz_*.cpp below fuzz/ of the current folder, named after its file (fuzz/fuzz_rtp.cpp gives
# fuzz_rtp). Seeds live in fuzz/corpus/<name>/; scripts/fuzz.sh runs them.
function(appliance_fuzz_targets)
  if(NOT APPLIANCE_FUZZ)
    return()
  endif()
  cmake_parse_arguments(F "" "" "LIBS" ${ARGN})
  file(GLOB_RECURSE fuzz_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/fuzz_*.cpp)
  foreach(src ${fuzz_sources})
    get_filename_component(name ${src} NAME_WE)
    add_executable(${name} ${src})
    target_link_libraries(${name} PRIVATE ${F_LIBS})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    set_property(GLOBAL APPEND PROPERTY APPLIANCE_FUZZ_TARGETS ${name})
  endforeach()
endfunction()
