# Compiler-specific set-up: clang with Debian's ITK 5.2, sanitizer builds and
# the instrumentation of the libFuzzer programs.

# ITK 5.2's itk_compiler_detection.h (as Debian installs it, generated for gcc
# only) stops clang with "Unsupported compiler". Under clang the configure step
# writes a copy with a clang branch that declares the C++ features the gcc
# branch declares (clang implements all of them in C++17) and includes it
# before every C++ source: its include guard then keeps ITK's own copy out.
# Nothing of ITK is changed.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  find_file(CRG_ITK_COMPILER_DETECTION_HEADER itk_compiler_detection.h
    PATHS ${ITK_INCLUDE_DIRS} /usr/include/ITK-5.2 NO_DEFAULT_PATH)
  if(CRG_ITK_COMPILER_DETECTION_HEADER)
    get_filename_component(_crg_itk_include_dir "${CRG_ITK_COMPILER_DETECTION_HEADER}" DIRECTORY)
    file(READ "${CRG_ITK_COMPILER_DETECTION_HEADER}" _crg_itk_detection)
    file(STRINGS "${_crg_itk_include_dir}/compilers/ITK_COMPILER_INFO_GNU_CXX.h" _crg_itk_features
      REGEX "define ITK_COMPILER_CXX_[A-Z_]+ 1")
    set(_crg_clang_branch "#  elif ITK_COMPILER_IS_Clang\n")
    foreach(_feature IN LISTS _crg_itk_features)
      string(STRIP "${_feature}" _feature)
      string(APPEND _crg_clang_branch "${_feature}\n")
    endforeach()
    string(REPLACE "#  else\n#    error Unsupported compiler" "${_crg_clang_branch}#  else\n#    error Unsupported compiler"
           _crg_itk_detection "${_crg_itk_detection}")
    set(_crg_itk_workaround "${CMAKE_BINARY_DIR}/itk-clang-workaround/itk_compiler_detection.h")
    # Written only when its text changes: every source includes it, so a new
    # time stamp at each configure run would rebuild the whole tree.
    file(WRITE "${_crg_itk_workaround}.new" "${_crg_itk_detection}")
    configure_file("${_crg_itk_workaround}.new" "${_crg_itk_workaround}" COPYONLY)
    string(APPEND CMAKE_CXX_FLAGS " -include ${_crg_itk_workaround}")
  endif()
endif()

# Sanitizer builds. The test mains carry the options and the suppressions of
# cmake/sanitizers/ (third-party leaks and races only) as the sanitizers'
# built-in defaults (Testing/crgSanitizerDefaults.cpp.in), so every test
# process and every child it starts uses them; a report fails the test.
set(CRG_SANITIZER_SUPPRESSIONS_DIR "${CMAKE_CURRENT_LIST_DIR}/sanitizers")
# Programs that tests start (the model-fit tools, the workbench, the
# install-tree checks) carry none of those defaults: every test passes the
# LeakSanitizer suppressions to its children through the environment
# (crg_sanitizer_test_environment).
set(CRG_SANITIZER_TEST_ENVIRONMENT)
if(CRG_ENABLE_SANITIZERS)
  set(CRG_SANITIZER_TEST_ENVIRONMENT "LSAN_OPTIONS=set:suppressions=${CRG_SANITIZER_SUPPRESSIONS_DIR}/lsan.supp")
  set(_crg_sanitize -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_compile_options(${_crg_sanitize})
  add_link_options(${_crg_sanitize})
endif()
if(CRG_ENABLE_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
if(CRG_BUILD_FUZZERS)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "CRG_BUILD_FUZZERS needs clang (libFuzzer)")
  endif()
  # The libraries are instrumented for coverage; only the fuzz programs link
  # libFuzzer's main. The other programs (helpers a fuzz program starts, such
  # as the DICOM helper) link the coverage runtime without it.
  add_compile_options(-fsanitize=fuzzer-no-link)
  add_link_options(-fsanitize=fuzzer-no-link)
endif()
