# Helpers shared by the module CMakeLists files.
#
# Sources are gathered by glob so that a new file needs no edit here; CONFIGURE_DEPENDS makes the
# build notice added or removed files.

# appliance_sources(<var> <dir>...): every .cpp/.c below the folders, without tests, tools, bench,
# fuzz and main.cpp.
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

# appliance_tests(<prefix> LIBS <libs>...): one test program for each folder of *_test.cpp files
# below tests/ of the current folder (tests/<room>/ keeps a room's tests together and gives
# <prefix>_<room>_tests; files straight in tests/ give <prefix>_tests). One program a room keeps
# the links few; every gtest suite becomes its own CTest test so that ctest -j spreads them.
function(appliance_tests prefix)
  if(NOT APPLIANCE_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "" "LIBS" ${ARGN})
  file(GLOB_RECURSE test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*_test.cpp)
  list(FILTER test_sources EXCLUDE REGEX "/support/")
  file(GLOB test_support CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/support/*.cpp)
  if(test_support)
    # An object library, so that every object (the hook set-up among them) is in each test program.
    add_library(${prefix}_test_support OBJECT ${test_support})
    set_target_properties(${prefix}_test_support PROPERTIES APPLIANCE_PCH test_objects)
    target_link_libraries(${prefix}_test_support PUBLIC ${T_LIBS} GTest::gtest GTest::gmock)
    set(support ${prefix}_test_support)
  endif()
  set(rooms)
  foreach(src ${test_sources})
    get_filename_component(dir ${src} DIRECTORY)
    file(RELATIVE_PATH room ${CMAKE_CURRENT_SOURCE_DIR}/tests ${dir})
    if(room STREQUAL "")
      set(target ${prefix}_tests)
    else()
      string(REPLACE "/" "_" room ${room})
      set(target ${prefix}_${room}_tests)
    endif()
    list(APPEND rooms ${target})
    list(APPEND sources_of_${target} ${src})
    get_filename_component(name ${src} NAME_WE)
    set_property(GLOBAL PROPERTY APPLIANCE_TEST_PROGRAM_${prefix}_${name} ${target})
  endforeach()
  list(REMOVE_DUPLICATES rooms)
  foreach(target ${rooms})
    add_executable(${target} ${sources_of_${target}})
    target_compile_options(${target} PRIVATE ${APPLIANCE_TEST_COMPILE_OPTIONS})
    set_target_properties(${target} PROPERTIES APPLIANCE_PCH test)
    target_link_libraries(${target} PRIVATE ${support} ${T_LIBS} GTest::gtest GTest::gmock
                                            appliance_test_main)
    # One CTest test per gtest suite, found when ctest runs (cmake/gtest_suites.cmake).
    set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake)
    file(GENERATE OUTPUT ${include_file} CONTENT
"set(suite_program [==[$<TARGET_FILE:${target}>]==])
set(suite_list [==[${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.txt]==])
set(suite_environment [==[APPLIANCE_BUILD_DIR=${CMAKE_BINARY_DIR}]==])
set(suite_timeout 900)
include([==[${PROJECT_SOURCE_DIR}/cmake/gtest_suites.cmake]==])
")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
  endforeach()
endfunction()

# appliance_test_needs(<prefix>_<test file name> [PROGRAMS <targets>...] [LIBS <libs>...]): the test
# program holding that file is built after the programs it runs and links the extra libraries.
function(appliance_test_needs test)
  if(NOT APPLIANCE_TESTS)
    return()
  endif()
  cmake_parse_arguments(N "" "" "PROGRAMS;LIBS" ${ARGN})
  get_property(target GLOBAL PROPERTY APPLIANCE_TEST_PROGRAM_${test})
  if(NOT target)
    message(FATAL_ERROR "no test file for ${test}")
  endif()
  if(N_PROGRAMS)
    add_dependencies(${target} ${N_PROGRAMS})
  endif()
  if(N_LIBS)
    target_link_libraries(${target} PRIVATE ${N_LIBS})
  endif()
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

# appliance_fuzz_targets(LIBS <libs>...): one fuzz target for each fuzz_*.cpp below fuzz/ of the
# current folder, named after its file (fuzz/fuzz_rtp.cpp gives fuzz_rtp); seeds live in
# fuzz/corpus/<name>/. With APPLIANCE_FUZZ each is a libFuzzer program (scripts/fuzz.sh runs them
# for a while). In a test build the targets of the folder share one replay program that feeds
# every seed through the target's entry point, a CTest test per target (fuzz_replay.<name>), so
# the seeds and every crash kept among them are checked under the sanitizers on each test run.
function(appliance_fuzz_targets)
  cmake_parse_arguments(F "" "" "LIBS" ${ARGN})
  file(GLOB_RECURSE fuzz_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/fuzz_*.cpp)
  if(APPLIANCE_FUZZ)
    foreach(src ${fuzz_sources})
      get_filename_component(name ${src} NAME_WE)
      add_executable(${name} ${src})
      target_link_libraries(${name} PRIVATE ${F_LIBS})
      target_link_options(${name} PRIVATE -fsanitize=fuzzer)
      set_property(GLOBAL APPEND PROPERTY APPLIANCE_FUZZ_TARGETS ${name})
    endforeach()
    return()
  endif()
  if(NOT APPLIANCE_TESTS OR NOT fuzz_sources)
    return()
  endif()
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" "_" folder ${folder})
  set(program ${folder}_fuzz_replay)
  set(declarations "")
  set(entries "")
  foreach(src ${fuzz_sources})
    get_filename_component(name ${src} NAME_WE)
    get_filename_component(dir ${src} DIRECTORY)
    # Each target's entry points get names of their own, so the targets link into one program.
    set_source_files_properties(${src} PROPERTIES COMPILE_DEFINITIONS
      "LLVMFuzzerTestOneInput=fuzz_one_${name};LLVMFuzzerInitialize=fuzz_init_${name}")
    string(APPEND declarations
      "extern \"C\" int fuzz_one_${name}(const uint8_t*, size_t);\n"
      "extern \"C\" __attribute__((weak)) int fuzz_init_${name}(int*, char***);\n")
    string(APPEND entries "    {\"${name}\", fuzz_one_${name}, fuzz_init_${name}},\n")
    add_test(NAME fuzz_replay.${name} COMMAND ${program} ${name} ${dir}/corpus/${name})
  endforeach()
  set(compiled ${fuzz_sources})
  if(APPLIANCE_UNITY_BUILD AND program IN_LIST APPLIANCE_UNITY_TARGETS)
    # Eight targets at a time as one source: CMake leaves sources with definitions of their own
    # out of its unity build, so each is included here between its own entry point names.
    set(compiled)
    set(batch_text "")
    set(in_batch 0)
    list(LENGTH fuzz_sources count)
    set(index 0)
    foreach(src ${fuzz_sources})
      get_filename_component(name ${src} NAME_WE)
      string(APPEND batch_text
        "#define LLVMFuzzerTestOneInput fuzz_one_${name}\n"
        "#define LLVMFuzzerInitialize fuzz_init_${name}\n"
        "#include \"${src}\"\n"
        "#undef LLVMFuzzerTestOneInput\n"
        "#undef LLVMFuzzerInitialize\n")
      math(EXPR in_batch "${in_batch} + 1")
      math(EXPR index "${index} + 1")
      if(in_batch EQUAL 8 OR index EQUAL count)
        list(LENGTH compiled batch)
        set(batch_file ${CMAKE_CURRENT_BINARY_DIR}/${program}_batch_${batch}.cpp)
        file(GENERATE OUTPUT ${batch_file}
             CONTENT "// Generated by appliance_fuzz_targets.\n${batch_text}")
        set_source_files_properties(${batch_file} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
        list(APPEND compiled ${batch_file})
        set(batch_text "")
        set(in_batch 0)
      endif()
    endforeach()
  endif()
  set(table ${CMAKE_CURRENT_BINARY_DIR}/${program}_targets.cpp)
  file(GENERATE OUTPUT ${table} CONTENT
"// Generated by appliance_fuzz_targets: the fuzz targets of ${folder}.
#include \"platform/testing/fuzz_replay.h\"

${declarations}
const FuzzReplayTarget kFuzzReplayTargets[] = {
${entries}    {nullptr, nullptr, nullptr},
};
")
  add_executable(${program} ${compiled} ${table})
  target_link_libraries(${program} PRIVATE ${F_LIBS} appliance_fuzz_replay)
endfunction()

# appliance_room(<target> [FOLDERS <sub-folders>...] [DEPENDS <rooms>...] [LIBS <libraries>...]):
# one room of a program, a library of the .cpp files of the current folder and of the FOLDERS named
# (a sub-folder with a CMakeLists.txt of its own is a room of its own). DEPENDS are the rooms whose
# headers it includes, which scripts/check_layout.py holds it to; LIBS the outside libraries it
# uses. Every room may use common/ and platform/.
function(appliance_room name)
  cmake_parse_arguments(R "" "" "FOLDERS;DEPENDS;LIBS" ${ARGN})
  set(patterns ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  foreach(folder ${R_FOLDERS})
    list(APPEND patterns ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
  endforeach()
  file(GLOB sources CONFIGURE_DEPENDS ${patterns})
  # A program's main.cpp beside its room is the program's, not the room's (compiled with the room's
  # other files as one, it would come along with them).
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  appliance_library(${name} ${sources})
  get_target_property(type ${name} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_link_libraries(${name} INTERFACE ${R_DEPENDS} ${R_LIBS})
  else()
    target_link_libraries(${name} PUBLIC ${R_DEPENDS} ${R_LIBS})
  endif()
endfunction()

# appliance_rooms(<program> <folder>...): adds each room folder of a program and <program>_lib,
# which links them all (the program, its tools and its tests use it).
function(appliance_rooms program)
  add_library(${program}_lib INTERFACE)
  foreach(folder ${ARGN})
    add_subdirectory(${folder})
    string(REPLACE "/" "_" room ${folder})
    target_link_libraries(${program}_lib INTERFACE ${program}_${room})
  endforeach()
endfunction()

# appliance_compile_speedups(): called once all targets exist. The test programs and their support
# objects reuse a precompiled gtest header (parsing it was half of a test file's compile; the
# standard library alone gains a library source nothing: what the header brings is compiled in
# each file all the same). It is taken only with the options it was built with: one for the test
# programs (the test options), one for their support objects. The targets named in
# APPLIANCE_UNITY_TARGETS compile eight sources at a time as one, which compiles what their files
# share once (their own helpers in anonymous namespaces have names of their own); a target whose
# names clash stays off that list. `platform` stays off it too: a tool links only the files of it
# that it uses, and one compiled as one with its neighbours would bring the port settings into tools
# that never read them.
set(APPLIANCE_UNITY_TARGETS
    appliance_testing logic_peer_lib ndi_sim vcu_stub mediacore_app mediacore_commands
    mediacore_decoder mediacore_encoder mediacore_encoder_config mediacore_outputs_ndi
    mediacore_outputs_record mediacore_outputs_ts mediacore_runtime panelui_app panelui_cloud
    panelui_devices panelui_runtime panelui_video panelui_gui lvgl common panelui_engine
    panelui_network panelui_mixer panelui_remote panelui_panel mediacore_inputs_uvc
    wardend_supervisor mediacore_outputs_rtmp mediacore_inputs_ndi
    platform_tests logic_peer_tests vcu_tests mediacore_app_tests mediacore_audio_tests
    mediacore_runtime_tests panelui_devices_tests panelui_mixer_tests panelui_network_tests
    panelui_gui_tests mediacore_encoder_tests mediacore_decoder_tests mediacore_inputs_tests
    mediacore_test_support common_tests wardend_tests lvgl_tests panelui_engine_tests
    wardend_test_support panelui_test_support panelui_panel_tests panelui_cloud_tests
    panelui_app_tests panelui_tools_tests panelui_settings_tests ndi_sim_tests panelui_remote_tests
    mediacore_outputs_tests mediacore_commands_tests mediacore_fuzz_replay)

# appliance_pch_holder(<name> PIE|PIC <options>...): an object library that builds the gtest header.
function(appliance_pch_holder name pic)
  set(src ${CMAKE_BINARY_DIR}/${name}.cpp)
  file(GENERATE OUTPUT ${src} CONTENT "// The precompiled header's own object.\n")
  add_library(${name} OBJECT ${src})
  if(pic STREQUAL "PIE")
    # As the test programs, which are executables.
    set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
    target_compile_options(${name} PRIVATE -fPIE)
  endif()
  target_compile_options(${name} PRIVATE ${ARGN})
  target_link_libraries(${name} PRIVATE GTest::gtest)
  target_precompile_headers(${name} PRIVATE <gtest/gtest.h>)
endfunction()

# The build-system targets of a folder and of the folders below it.
function(appliance_all_targets out dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    appliance_all_targets(sub_targets ${sub})
    list(APPEND targets ${sub_targets})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

function(appliance_compile_speedups)
  if(APPLIANCE_FUZZ)
    return()
  endif()
  if(APPLIANCE_PCH AND APPLIANCE_TESTS)
    appliance_pch_holder(appliance_pch_test PIE ${APPLIANCE_TEST_COMPILE_OPTIONS})
    appliance_pch_holder(appliance_pch_test_objects PIC)
  endif()
  appliance_all_targets(targets ${PROJECT_SOURCE_DIR})
  foreach(target ${targets})
    get_target_property(kind ${target} APPLIANCE_PCH)
    if(APPLIANCE_PCH AND kind)
      get_target_property(sources ${target} SOURCES)
      foreach(src ${sources})
        get_source_file_property(src_options ${src} TARGET_DIRECTORY ${target} COMPILE_OPTIONS)
        if(src MATCHES "\\.c$" OR src_options)
          # C, or options of its own that the header was not built with.
          set_source_files_properties(${src} TARGET_DIRECTORY ${target} PROPERTIES
                                      SKIP_PRECOMPILE_HEADERS ON)
        endif()
      endforeach()
      if(kind STREQUAL "test")
        target_precompile_headers(${target} REUSE_FROM appliance_pch_test)
      else()
        target_precompile_headers(${target} REUSE_FROM appliance_pch_test_objects)
      endif()
    endif()
    if(APPLIANCE_UNITY_BUILD AND target IN_LIST APPLIANCE_UNITY_TARGETS)
      set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
      # A source's own types in an anonymous namespace are no concern once it is compiled as one
      # with its neighbours (gcc warns as it would for a header).
      target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
  endforeach()
endfunction()
