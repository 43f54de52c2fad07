# Project-wide build helpers.

# Adds each listed folder that holds a CMakeLists.txt.
function(crg_add_subdirectories)
  foreach(dir IN LISTS ARGN)
    if(EXISTS "${CMAKE_SOURCE_DIR}/${dir}/CMakeLists.txt")
      add_subdirectory("${dir}")
    endif()
  endforeach()
endfunction()

# crg_add_gtest(NAME <exe> SOURCES <src...> [LINKS <targets...>] [LABELS <l...>]
#               [TIMEOUT <s>] [TEST_DIR <dir>] [QT]
#               [WHOLE_EXECUTABLE [LAUNCHER <command...>]])
# Builds a GoogleTest executable on the project's test main (every test process
# runs in a fresh temporary working directory) and registers each test case
# with CTest. With WHOLE_EXECUTABLE the executable is one CTest test named
# <exe> (its output still names every case), run through LAUNCHER when given. With QT the main is the Qt test main (Testing/crgQtTestMain.cpp):
# one QApplication, preferences file in the temporary directory. CRG_TEST_SOURCE_DIR / CRG_TEST_DATA_DIR name the test folder and
# its data/ folder; CRG_TEST_BINARY_DIR the build tree.
function(crg_add_gtest)
  if(NOT CRG_BUILD_TESTING)
    return()
  endif()
  cmake_parse_arguments(T "QT;WHOLE_EXECUTABLE" "NAME;TIMEOUT;TEST_DIR" "SOURCES;LINKS;LABELS;LAUNCHER" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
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
  target_compile_definitions(${T_NAME} PRIVATE
    CRG_TEST_SOURCE_DIR="${T_TEST_DIR}"
    CRG_TEST_DATA_DIR="${T_TEST_DIR}/data"
    CRG_TEST_BINARY_DIR="${CMAKE_BINARY_DIR}"
    CRG_LIBRARY_DIR="${CMAKE_LIBRARY_OUTPUT_DIRECTORY}"
    CRG_SHARED_LIBRARY_SUFFIX="${CMAKE_SHARED_LIBRARY_SUFFIX}")
  # An empty LABELS value would vanish from the list and make the next
  # keyword a label, so LABELS is only passed with labels.
  set(_properties TIMEOUT ${T_TIMEOUT} ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  if(T_LABELS)
    list(APPEND _properties LABELS "${T_LABELS}")
  endif()
  if(T_WHOLE_EXECUTABLE)
    add_test(NAME ${T_NAME} COMMAND ${T_LAUNCHER} $<TARGET_FILE:${T_NAME}>)
    set_tests_properties(${T_NAME} PROPERTIES ${_properties})
    return()
  endif()
  gtest_discover_tests(${T_NAME}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ${_properties})
endfunction()

# crg_add_benchmark(NAME <exe> SOURCES <src...> [LINKS <targets...>])
# Google Benchmark executables; built, never run by CTest.
function(crg_add_benchmark)
  if(NOT CRG_BUILD_BENCHMARKS)
    return()
  endif()
  cmake_parse_arguments(B "" "NAME" "SOURCES;LINKS" ${ARGN})
  add_executable(${B_NAME} ${B_SOURCES})
  target_link_libraries(${B_NAME} PRIVATE benchmark::benchmark benchmark::benchmark_main ${B_LINKS})
  set_target_properties(${B_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/benchmarks")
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
# the file), so a broken test file never takes its neighbours down; sources in
# test/common/ are compiled into each of them. QT: the Qt test main.
function(crg_add_test_folder)
  if(NOT CRG_BUILD_TESTING)
    return()
  endif()
  cmake_parse_arguments(F "QT" "TIMEOUT" "LINKS;LABELS" ${ARGN})
  file(GLOB _tests CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/test/*.cpp")
  file(GLOB _common CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/test/common/*.cpp")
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
    crg_add_gtest(NAME ${_name} SOURCES ${_test} ${_common} LINKS ${F_LINKS} ${_timeout_arg} ${_qt_arg}
                  LABELS ${F_LABELS} TEST_DIR "${CMAKE_CURRENT_SOURCE_DIR}/test")
    if(EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/test/common")
      target_include_directories(${_name} PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/test/common")
    endif()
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
#                     CORPUS <files or folders...>)
# A libFuzzer entry point (LLVMFuzzerTestOneInput) of the calling folder.
# With CRG_BUILD_FUZZERS (clang only) it becomes the libFuzzer program <name>
# (run it with the corpus folders as arguments). Otherwise, with testing on,
# the same entry point runs once over every corpus file as the CTest test
# <name>Corpus, so that each input that once crashed a reader stays fixed.
function(crg_add_fuzz_target)
  cmake_parse_arguments(F "" "NAME" "SOURCES;LINKS;CORPUS" ${ARGN})
  if(CRG_BUILD_FUZZERS)
    add_executable(${F_NAME} ${F_SOURCES})
    target_link_libraries(${F_NAME} PRIVATE ${F_LINKS})
    target_compile_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
    target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
    set_target_properties(${F_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/fuzz")
  elseif(CRG_BUILD_TESTING)
    add_executable(${F_NAME}Corpus ${F_SOURCES})
    target_link_libraries(${F_NAME}Corpus PRIVATE CRGFuzzCorpusMain ${F_LINKS})
    add_test(NAME ${F_NAME}Corpus COMMAND ${F_NAME}Corpus ${F_CORPUS})
    set_tests_properties(${F_NAME}Corpus PROPERTIES TIMEOUT 300 LABELS fuzz-corpus
                         ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  endif()
endfunction()
