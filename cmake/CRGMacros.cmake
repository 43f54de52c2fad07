# Project-wide build helpers.

# Adds each listed folder that holds a CMakeLists.txt.
function(crg_add_subdirectories)
  foreach(dir IN LISTS ARGN)
    if(EXISTS "${CMAKE_SOURCE_DIR}/${dir}/CMakeLists.txt")
      add_subdirectory("${dir}")
    endif()
  endforeach()
endfunction()

# crg_sanitizer_test_environment(<tests...>)
# In a sanitizer build, the environment that gives the programs a test
# starts the suppressions of cmake/sanitizers/ (CRG_SANITIZER_TEST_ENVIRONMENT).
function(crg_sanitizer_test_environment)
  if(CRG_SANITIZER_TEST_ENVIRONMENT)
    set_property(TEST ${ARGN} APPEND PROPERTY ENVIRONMENT_MODIFICATION "${CRG_SANITIZER_TEST_ENVIRONMENT}")
  endif()
endfunction()

# Test scheduling: with a CTest resource file (scripts/test.sh writes one and
# runs ctest with a job per slot), every test that computes takes one of the
# "cpu" slots (as many as there are CPUs), and every
# test of the real program or real windows under a virtual display
# (vrex_platform_test's xvfb tests) one of the "display" slots instead. Those
# spend most of their time waiting for the program, its windows and its
# helper processes, so they run beside the computing tests rather than in
# their place. Without --resource-spec-file ctest ignores the slots (plain
# ctest -jN runs N tests at a time, whatever they are). The few tests of
# plain add_test calls take no slot.
set(CRG_CPU_TEST_PROPERTIES RESOURCE_GROUPS "cpu:1")
set(CRG_DISPLAY_TEST_PROPERTIES RESOURCE_GROUPS "display:1")

# crg_add_gtest(NAME <exe> SOURCES <src...> [LINKS <targets...>] [LABELS <l...>]
#               [TIMEOUT <s>] [TEST_DIR <dir>] [QT]
#               [WHOLE_EXECUTABLE [LAUNCHER <command...>] [SHARDS <n>]])
# Builds a GoogleTest executable on the project's test main (every test process
# runs in a fresh temporary working directory) and registers each test case
# with CTest. With WHOLE_EXECUTABLE the executable is one CTest test named
# <exe> (its output still names every case), run through LAUNCHER when given;
# the target property CRG_TESTS names its CTest test(s). With QT the main is the Qt test main (Testing/crgQtTestMain.cpp):
# one QApplication, preferences file in the temporary directory. CRG_TEST_SOURCE_DIR / CRG_TEST_DATA_DIR name the test folder and
# its data/ folder; CRG_TEST_BINARY_DIR the build tree. Without
# WHOLE_EXECUTABLE the executable may be built together with the folder's
# other test programs of the same settings (below).
function(crg_add_gtest)
  if(NOT CRG_BUILD_TESTING)
    return()
  endif()
  cmake_parse_arguments(T "QT;WHOLE_EXECUTABLE" "NAME;TIMEOUT;TEST_DIR;SHARDS" "SOURCES;LINKS;LABELS;LAUNCHER" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  # Instrumented code runs several times slower: in sanitizer builds every
  # case may take four times as long (none is skipped there).
  if(CRG_ENABLE_SANITIZERS OR CRG_ENABLE_TSAN)
    math(EXPR T_TIMEOUT "${T_TIMEOUT} * 4")
  endif()
  if(NOT T_TEST_DIR)
    set(T_TEST_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  endif()
  set(_main CRGTestMain)
  if(T_QT)
    set(_main CRGQtTestMain)
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${_main} ${T_LINKS})
  # The shared precompiled header of its kind (cmake/CRGBuildSpeed.cmake).
  target_compile_options(${T_NAME} PRIVATE ${CRG_TEST_COMPILE_OPTIONS})
  if(T_QT)
    set_target_properties(${T_NAME} PROPERTIES CRG_PCH_KIND qttest)
  else()
    set_target_properties(${T_NAME} PROPERTIES CRG_PCH_KIND test)
  endif()
  target_compile_definitions(${T_NAME} PRIVATE
    CRG_TEST_SOURCE_DIR="${T_TEST_DIR}"
    CRG_TEST_DATA_DIR="${T_TEST_DIR}/data"
    CRG_TEST_BINARY_DIR="${CMAKE_BINARY_DIR}"
    CRG_LIBRARY_DIR="${CMAKE_LIBRARY_OUTPUT_DIRECTORY}"
    CRG_SHARED_LIBRARY_SUFFIX="${CMAKE_SHARED_LIBRARY_SUFFIX}")
  # An empty LABELS value would vanish from the list and make the next
  # keyword a label, so LABELS is only passed with labels.
  set(_properties TIMEOUT ${T_TIMEOUT} ENVIRONMENT "QT_QPA_PLATFORM=offscreen" ${CRG_CPU_TEST_PROPERTIES})
  if(T_LABELS)
    list(APPEND _properties LABELS "${T_LABELS}")
  endif()
  if(CRG_SANITIZER_TEST_ENVIRONMENT)
    list(APPEND _properties ENVIRONMENT_MODIFICATION "${CRG_SANITIZER_TEST_ENVIRONMENT}")
  endif()
  if(T_WHOLE_EXECUTABLE)
    # With SHARDS <n> the executable's cases are split into n CTest tests
    # "<exe>_<i>of<n>" by GoogleTest's own sharding, so that a long program
    # keeps one executable (and one display per run) without becoming one
    # long test.
    set(_tests ${T_NAME})
    if(T_SHARDS GREATER 1)
      set(_tests)
      math(EXPR _last "${T_SHARDS} - 1")
      foreach(_shard RANGE ${_last})
        math(EXPR _number "${_shard} + 1")
        list(APPEND _tests ${T_NAME}_${_number}of${T_SHARDS})
      endforeach()
    endif()
    set(_shard 0)
    foreach(_test IN LISTS _tests)
      add_test(NAME ${_test} COMMAND ${T_LAUNCHER} $<TARGET_FILE:${T_NAME}>)
      set_tests_properties(${_test} PROPERTIES ${_properties})
      if(T_SHARDS GREATER 1)
        set_property(TEST ${_test} APPEND PROPERTY ENVIRONMENT
                     "GTEST_TOTAL_SHARDS=${T_SHARDS}" "GTEST_SHARD_INDEX=${_shard}")
        math(EXPR _shard "${_shard} + 1")
      endif()
    endforeach()
    set_property(TARGET ${T_NAME} PROPERTY CRG_TESTS ${_tests})
    return()
  endif()
  set_property(TARGET ${T_NAME} PROPERTY CRG_TEST_PROPERTIES "${_properties}")
  if(NOT CRG_MERGE_TEST_PROGRAMS)
    _crg_discover_gtests(${T_NAME})
    return()
  endif()
  # Merged with the folder's other test programs of the same settings once
  # the folder is done (its CMakeLists may still change this one).
  set_property(DIRECTORY APPEND PROPERTY CRG_MERGEABLE_TEST_PROGRAMS ${T_NAME})
  get_property(_queued DIRECTORY PROPERTY CRG_TEST_MERGE_QUEUED)
  if(NOT _queued)
    set_property(DIRECTORY PROPERTY CRG_TEST_MERGE_QUEUED ON)
    cmake_language(DEFER CALL _crg_queue_test_merge)
  endif()
endfunction()

# Registers each test case of GoogleTest program <target> with CTest, with
# the test properties crg_add_gtest gave it.
function(_crg_discover_gtests target)
  get_property(_properties TARGET ${target} PROPERTY CRG_TEST_PROPERTIES)
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ${_properties})
endfunction()

# Test programs of one folder that end up with the same settings (links,
# include folders, definitions, options, test properties, ...) and differ in
# their sources only are built as one program "crgTests_<folder>[_<n>]": the
# folder's unity batches then share the headers, inline functions and
# template instances that its test sources have in common, and the folder
# links once. Every test case stays a CTest test of its own (one process per
# case), named as before. A program that must stay alone (one whose cases
# depend on what else the process holds, say) sets CRG_TEST_PROGRAM_APART.
# -DCRG_MERGE_TEST_PROGRAMS=OFF builds one program per test source.
set(CRG_TEST_MERGE_PROPERTIES
  LINK_LIBRARIES INCLUDE_DIRECTORIES COMPILE_DEFINITIONS COMPILE_OPTIONS COMPILE_FEATURES
  COMPILE_FLAGS LINK_OPTIONS LINK_FLAGS LINK_DIRECTORIES LINK_DEPENDS MANUALLY_ADDED_DEPENDENCIES
  PRECOMPILE_HEADERS PRECOMPILE_HEADERS_REUSE_FROM CRG_NO_PCH CRG_PCH_KIND
  AUTOMOC AUTOUIC AUTORCC AUTOMOC_MOC_OPTIONS AUTOUIC_SEARCH_PATHS
  POSITION_INDEPENDENT_CODE CXX_STANDARD CXX_EXTENSIONS CXX_VISIBILITY_PRESET
  VISIBILITY_INLINES_HIDDEN ENABLE_EXPORTS UNITY_BUILD BUILD_RPATH INSTALL_RPATH
  SKIP_BUILD_RPATH RUNTIME_OUTPUT_DIRECTORY VREX_LOG_MODULE_NAME CRG_TEST_PROPERTIES)

# _crg_group_targets(<out> TARGETS <targets...> PROPERTIES <properties...>
#                    [LINKED_TARGETS_ONLY])
# Groups the targets by the values of the properties: into <out> one key per
# group, into <out>_<key> the group's targets in their order. With
# LINKED_TARGETS_ONLY only the targets and generator expressions of
# LINK_LIBRARIES count, not plain libraries such as "dl".
function(_crg_group_targets out)
  cmake_parse_arguments(G "LINKED_TARGETS_ONLY" "" "TARGETS;PROPERTIES" ${ARGN})
  set(_groups)
  foreach(_target IN LISTS G_TARGETS)
    set(_signature)
    foreach(_property IN LISTS G_PROPERTIES)
      get_property(_value TARGET ${_target} PROPERTY ${_property})
      if(G_LINKED_TARGETS_ONLY AND _property STREQUAL "LINK_LIBRARIES")
        set(_targets)
        foreach(_link IN LISTS _value)
          if(TARGET ${_link} OR _link MATCHES "[$<>]")
            list(APPEND _targets ${_link})
          endif()
        endforeach()
        set(_value ${_targets})
      endif()
      string(APPEND _signature "${_property}=${_value}|")
    endforeach()
    string(MD5 _group "${_signature}")
    if(NOT _group IN_LIST _groups)
      list(APPEND _groups ${_group})
      set(_members_${_group})
    endif()
    list(APPEND _members_${_group} ${_target})
  endforeach()
  set(${out} ${_groups} PARENT_SCOPE)
  foreach(_group IN LISTS _groups)
    set(${out}_${_group} ${_members_${_group}} PARENT_SCOPE)
  endforeach()
endfunction()

# Sets each of the properties that target <from> has set on target <to> too.
function(_crg_copy_target_properties from to)
  foreach(_property IN LISTS ARGN)
    get_property(_set TARGET ${from} PROPERTY ${_property} SET)
    if(_set)
      get_property(_value TARGET ${from} PROPERTY ${_property})
      set_property(TARGET ${to} PROPERTY ${_property} "${_value}")
    endif()
  endforeach()
endfunction()

# Deferred once more, so that the merge runs after every other call the
# folder deferred (the shared test/common objects of crg_add_test_folder).
function(_crg_queue_test_merge)
  cmake_language(DEFER CALL _crg_merge_test_programs)
endfunction()

function(_crg_merge_test_programs)
  get_property(_programs DIRECTORY PROPERTY CRG_MERGEABLE_TEST_PROGRAMS)
  set(_mergeable)
  foreach(_program IN LISTS _programs)
    get_property(_apart TARGET ${_program} PROPERTY CRG_TEST_PROGRAM_APART)
    if(_apart)
      _crg_discover_gtests(${_program})
    else()
      list(APPEND _mergeable ${_program})
    endif()
  endforeach()
  _crg_group_targets(_groups TARGETS ${_mergeable} PROPERTIES ${CRG_TEST_MERGE_PROPERTIES})
  file(RELATIVE_PATH _id "${CMAKE_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}")
  string(MAKE_C_IDENTIFIER "${_id}" _id)
  set(_index 0)
  foreach(_group IN LISTS _groups)
    set(_members ${_groups_${_group}})
    list(LENGTH _members _count)
    if(_count LESS 2)
      _crg_discover_gtests(${_members})
      continue()
    endif()
    math(EXPR _index "${_index} + 1")
    set(_merged crgTests_${_id})
    if(_index GREATER 1)
      set(_merged crgTests_${_id}_${_index})
    endif()
    # The members' sources, each once (shared test/common sources, say).
    set(_sources)
    foreach(_member IN LISTS _members)
      get_property(_member_sources TARGET ${_member} PROPERTY SOURCES)
      foreach(_source IN LISTS _member_sources)
        if(NOT _source MATCHES "[$<>]" AND NOT IS_ABSOLUTE "${_source}"
           AND EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${_source}")
          set(_source "${CMAKE_CURRENT_SOURCE_DIR}/${_source}")
        endif()
        list(APPEND _sources "${_source}")
      endforeach()
    endforeach()
    list(REMOVE_DUPLICATES _sources)
    add_executable(${_merged} ${_sources})
    list(GET _members 0 _first)
    set(_copied ${CRG_TEST_MERGE_PROPERTIES})
    # Read-only: given by add_dependencies.
    list(REMOVE_ITEM _copied MANUALLY_ADDED_DEPENDENCIES)
    _crg_copy_target_properties(${_first} ${_merged} ${_copied})
    get_property(_dependencies TARGET ${_first} PROPERTY MANUALLY_ADDED_DEPENDENCIES)
    if(_dependencies)
      add_dependencies(${_merged} ${_dependencies})
    endif()
    # The single programs stay defined (a folder may name them) but are
    # neither built nor given a precompiled header.
    set_target_properties(${_members} PROPERTIES EXCLUDE_FROM_ALL ON CRG_NO_PCH ON)
    _crg_discover_gtests(${_merged})
  endforeach()
endfunction()

# crg_add_benchmark(NAME <exe> SOURCES <src...> [LINKS <targets...>])
# Google Benchmark executables; built, never run by CTest. They compile at
# the build type's level (-O3 in Release, as the product), so that they
# measure what users run, unless CRG_BENCHMARK_OPTIMIZATION names another:
# a build that only keeps them compiling (CI, .ci/run) gives -O0, and their
# output then says so in its context ("crg_optimization").
set(CRG_BENCHMARK_OPTIMIZATION "" CACHE STRING
  "Optimisation of the benchmark programs' own sources (empty: the build type's; -O0 for a build that does not run them)")
function(crg_add_benchmark)
  if(NOT CRG_BUILD_BENCHMARKS)
    return()
  endif()
  cmake_parse_arguments(B "" "NAME" "SOURCES;LINKS" ${ARGN})
  add_executable(${B_NAME} ${B_SOURCES})
  target_link_libraries(${B_NAME} PRIVATE benchmark::benchmark benchmark::benchmark_main ${B_LINKS})
  set_target_properties(${B_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/benchmarks")
  if(CRG_BENCHMARK_OPTIMIZATION)
    target_compile_options(${B_NAME} PRIVATE "${CRG_BENCHMARK_OPTIMIZATION}")
    if(NOT TARGET CRGBenchmarkOptimizationNote)
      file(CONFIGURE OUTPUT "${CMAKE_BINARY_DIR}/crgBenchmarkOptimizationNote.cpp" CONTENT [[
// Generated: benchmarks built with CRG_BENCHMARK_OPTIMIZATION say so in their output.
#include <benchmark/benchmark.h>
namespace
{
const bool crgOptimizationNoted = (benchmark::AddCustomContext("crg_optimization",
  "@CRG_BENCHMARK_OPTIMIZATION@ (CRG_BENCHMARK_OPTIMIZATION): built to keep compiling, not for measuring"), true);
}
]] @ONLY)
      add_library(CRGBenchmarkOptimizationNote OBJECT "${CMAKE_BINARY_DIR}/crgBenchmarkOptimizationNote.cpp")
      target_link_libraries(CRGBenchmarkOptimizationNote PRIVATE benchmark::benchmark)
    endif()
    target_link_libraries(${B_NAME} PRIVATE CRGBenchmarkOptimizationNote)
  endif()
endfunction()

# crg_add_to_product(<target>...)
# Puts targets into "product", the build target of everything the install tree
# holds (libraries, algorithm libraries, plug-ins, programs) without the tests,
# test plug-ins, benchmarks and fuzzers: "cmake --build build --target
# product" followed by "cmake --install build" is a complete installation.
# crg_install_library and vrex_add_plugin add their targets themselves; call
# this beside any other install(TARGETS ...). Their link dependencies come
# along by themselves.
function(crg_add_to_product)
  set_property(GLOBAL APPEND PROPERTY CRG_PRODUCT_TARGETS ${ARGN})
endfunction()

function(_crg_add_product_target)
  get_property(_targets GLOBAL PROPERTY CRG_PRODUCT_TARGETS)
  add_custom_target(product)
  if(_targets)
    list(REMOVE_DUPLICATES _targets)
    add_dependencies(product ${_targets})
  endif()
endfunction()
# Made at the end of the top-level folder, once every folder has added its targets.
cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL _crg_add_product_target)

# Installs a shared library target with the project's layout: lib/, or
# lib/<host module>/ for an auto-load module (vrex_add_px_module with
# AUTOLOAD_WITH, before or after this call), where its host finds it.
function(crg_install_library target)
  # Deferred arguments are expanded when the call runs: the name goes in now.
  cmake_language(EVAL CODE "cmake_language(DEFER CALL _crg_install_library_now [[${target}]])")
endfunction()

function(_crg_install_library_now target)
  crg_add_to_product(${target})
  set(_libdir "${CMAKE_INSTALL_LIBDIR}")
  get_target_property(_autoload ${target} VREX_AUTOLOAD_WITH)
  if(_autoload)
    set(_libdir "${CMAKE_INSTALL_LIBDIR}/${_autoload}")
  endif()
  install(TARGETS ${target}
    LIBRARY DESTINATION ${_libdir}
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endfunction()

# crg_add_test_folder(LINKS <targets...> [TIMEOUT <s>] [LABELS <l...>] [QT])
# One GoogleTest executable per test/*.cpp of the calling folder (named after
# the file; those of the same settings are then built as one program, see
# crg_add_gtest); sources in test/common/ go into each of them: compiled once
# (an object library) when every executable of the folder ends up with the
# same compile settings, else compiled into each. QT: the Qt test main.
function(crg_add_test_folder)
  if(NOT CRG_BUILD_TESTING)
    return()
  endif()
  cmake_parse_arguments(F "QT" "TIMEOUT" "LINKS;LABELS" ${ARGN})
  file(GLOB _tests CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/test/*.cpp")
  file(GLOB _common CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/test/common/*.cpp")
  set(_names)
  foreach(_test IN LISTS _tests)
    get_filename_component(_name "${_test}" NAME_WE)
    set(_timeout_arg)
    if(F_TIMEOUT)
      set(_timeout_arg TIMEOUT ${F_TIMEOUT})
    endif()
    set(_qt_arg)
    if(F_QT)
      set(_qt_arg QT)
    endif()
    crg_add_gtest(NAME ${_name} SOURCES ${_test} LINKS ${F_LINKS} ${_timeout_arg} ${_qt_arg}
                  LABELS ${F_LABELS} TEST_DIR "${CMAKE_CURRENT_SOURCE_DIR}/test")
    if(EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/test/common")
      target_include_directories(${_name} PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/test/common")
    endif()
    list(APPEND _names ${_name})
  endforeach()
  if(_common AND _names)
    # Decided once the folder is done: its CMakeLists may still add settings
    # to the executables.
    file(RELATIVE_PATH _id "${CMAKE_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}")
    string(MAKE_C_IDENTIFIER "${_id}" _id)
    cmake_language(EVAL CODE "cmake_language(DEFER CALL _crg_add_test_folder_common [[crgTestCommon_${_id}]] [[${_common}]] [[${_names}]])")
  endif()
endfunction()

function(_crg_add_test_folder_common library common names)
  set(_properties COMPILE_DEFINITIONS COMPILE_OPTIONS COMPILE_FEATURES INCLUDE_DIRECTORIES
      LINK_LIBRARIES AUTOMOC AUTOUIC CXX_VISIBILITY_PRESET VISIBILITY_INLINES_HIDDEN
      POSITION_INDEPENDENT_CODE CRG_PCH_KIND)
  # Executables with the same compile settings share one object library;
  # only linked targets count for that (their usage requirements reach the
  # compile).
  _crg_group_targets(_groups TARGETS ${names} PROPERTIES ${_properties} LINKED_TARGETS_ONLY)
  set(_index 0)
  foreach(_group IN LISTS _groups)
    list(LENGTH _groups_${_group} _count)
    if(_count LESS 2)
      target_sources(${_groups_${_group}} PRIVATE ${common})
      continue()
    endif()
    math(EXPR _index "${_index} + 1")
    set(_library ${library})
    if(_index GREATER 1)
      set(_library ${library}_${_index})
    endif()
    list(GET _groups_${_group} 0 _first)
    add_library(${_library} OBJECT ${common})
    # The executables' complete compile settings, their links' usage
    # requirements included, without linking those (whose interface sources,
    # such as the sanitizer defaults of the test mains, each executable
    # compiles itself).
    foreach(_property COMPILE_DEFINITIONS COMPILE_OPTIONS INCLUDE_DIRECTORIES)
      set_property(TARGET ${_library} PROPERTY ${_property} "$<TARGET_PROPERTY:${_first},${_property}>")
    endforeach()
    _crg_copy_target_properties(${_first} ${_library} AUTOMOC AUTOUIC CXX_VISIBILITY_PRESET VISIBILITY_INLINES_HIDDEN)
    # Compiled for executables: position-independent as theirs (-fPIE, not a
    # library's -fPIC), which the shared precompiled header needs too.
    get_target_property(_pic ${_first} POSITION_INDEPENDENT_CODE)
    if(_pic AND CMAKE_CXX_COMPILE_OPTIONS_PIE)
      set_target_properties(${_library} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
      target_compile_options(${_library} BEFORE PRIVATE ${CMAKE_CXX_COMPILE_OPTIONS_PIE})
    endif()
    # Their precompiled header too.
    set_target_properties(${_library} PROPERTIES CRG_PCH_LIKE ${_first})
    # Built after what the executables link (headers generated there).
    get_property(_links TARGET ${_first} PROPERTY LINK_LIBRARIES)
    foreach(_link IN LISTS _links)
      if(TARGET ${_link})
        get_target_property(_imported ${_link} IMPORTED)
        if(NOT _imported)
          add_dependencies(${_library} ${_link})
        endif()
      endif()
    endforeach()
    foreach(_name IN LISTS _groups_${_group})
      target_link_libraries(${_name} PRIVATE ${_library})
    endforeach()
  endforeach()
endfunction()

# crg_add_benchmark_folder(LINKS <targets...>)
# One Google Benchmark executable per benchmarks/*.cpp of the calling folder.
function(crg_add_benchmark_folder)
  cmake_parse_arguments(F "" "" "LINKS" ${ARGN})
  file(GLOB _benchmarks CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/benchmarks/*.cpp")
  foreach(_bench IN LISTS _benchmarks)
    get_filename_component(_name "${_bench}" NAME_WE)
    crg_add_benchmark(NAME ${_name} SOURCES ${_bench} LINKS ${F_LINKS})
  endforeach()
endfunction()

# crg_add_fuzz_target(NAME <name> SOURCES <src...> [LINKS <targets...>]
#                     CORPUS <files or folders...> [TEST_CORPUS <files or folders...>]
#                     [KEEP_GOING])
# A libFuzzer entry point (LLVMFuzzerTestOneInput) of the calling folder.
# With CRG_BUILD_FUZZERS (clang only) it becomes the libFuzzer program <name>
# in fuzz/ of the build tree, beside <name>.seeds: its CORPUS entries, one a
# line, which scripts/fuzz-campaign.sh starts it from; KEEP_GOING puts a
# line "keep-going" there too, for a target whose third-party decoders may
# end the process on inputs the product contains in a helper (the campaign
# runs it in libFuzzer's fork mode, which goes on after a crash). Otherwise,
# with testing on, the same entry point runs once over every CORPUS and
# TEST_CORPUS file as the CTest test <name>Corpus, so that each input that
# once crashed a reader stays fixed. TEST_CORPUS holds what only the test
# reads: inputs too slow for a fuzzing run (images of hundreds of megabytes
# under the sanitizers).
function(crg_add_fuzz_target)
  cmake_parse_arguments(F "KEEP_GOING" "NAME" "SOURCES;LINKS;CORPUS;TEST_CORPUS" ${ARGN})
  if(CRG_BUILD_FUZZERS)
    add_executable(${F_NAME} ${F_SOURCES})
    target_link_libraries(${F_NAME} PRIVATE ${F_LINKS})
    target_compile_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
    target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
    # crgAddressSpaceLimit.h
    target_include_directories(${F_NAME} PRIVATE ${CMAKE_SOURCE_DIR}/Testing)
    set_target_properties(${F_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/fuzz")
    string(REPLACE ";" "\n" _seeds "${F_CORPUS}")
    if(F_KEEP_GOING)
      string(APPEND _seeds "\nkeep-going")
    endif()
    file(WRITE "${CMAKE_BINARY_DIR}/fuzz/${F_NAME}.seeds" "${_seeds}\n")
  elseif(CRG_BUILD_TESTING)
    add_executable(${F_NAME}Corpus ${F_SOURCES})
    target_link_libraries(${F_NAME}Corpus PRIVATE CRGFuzzCorpusMain ${F_LINKS})
    target_compile_options(${F_NAME}Corpus PRIVATE ${CRG_TEST_COMPILE_OPTIONS})
    set_target_properties(${F_NAME}Corpus PROPERTIES CRG_PCH_KIND test)
    add_test(NAME ${F_NAME}Corpus COMMAND ${F_NAME}Corpus ${F_CORPUS} ${F_TEST_CORPUS})
    set_tests_properties(${F_NAME}Corpus PROPERTIES TIMEOUT 300 LABELS fuzz-corpus
                         ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
    crg_sanitizer_test_environment(${F_NAME}Corpus)
  endif()
endfunction()
