# Compiler-specific set-up: clang with Debian's ITK 5.2, sanitizer builds and
# the instrumentation of the libFuzzer programs.

# ITK 5.2's itk_compiler_detection.h (as Debian installs it, generated for gcc
# only) stops with "Unsupported compiler" under clang. Clang implements every
# feature the gcc branch of that header tests, so a copy that takes the gcc
# branch for clang too is put before ITK's include folder. The copy is made
# from the installed header at configure time; nothing of ITK is changed.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  find_file(CRG_ITK_COMPILER_DETECTION_HEADER itk_compiler_detection.h
    PATHS ${ITK_INCLUDE_DIRS} /usr/include/ITK-5.2 NO_DEFAULT_PATH)
  if(CRG_ITK_COMPILER_DETECTION_HEADER)
    file(READ "${CRG_ITK_COMPILER_DETECTION_HEADER}" _crg_itk_detection)
    string(REPLACE "#  if ITK_COMPILER_IS_GNU\n" "#  if ITK_COMPILER_IS_GNU || ITK_COMPILER_IS_Clang\n"
           _crg_itk_detection "${_crg_itk_detection}")
    set(_crg_itk_workaround_dir "${CMAKE_BINARY_DIR}/itk-clang-workaround")
    file(WRITE "${_crg_itk_workaround_dir}/itk_compiler_detection.h" "${_crg_itk_detection}")
    include_directories(BEFORE SYSTEM "${_crg_itk_workaround_dir}")
  endif()
endif()

if(CRG_ENABLE_SANITIZERS)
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
  # libFuzzer's main.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
