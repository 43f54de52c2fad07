# Build helpers of the platform layer. Use with include(VrexPlatformMacros).

include_guard(GLOBAL)

set(_VREX_PLATFORM_CMAKE_DIR "${CMAKE_CURRENT_LIST_DIR}")

# vrex_add_px_module(TARGET <target> MODULE_NAME <name> [AUTOLOAD_WITH <host module name>])
#
# Makes <target> (a shared library or an executable) a Plexel module named
# <name>: adds the generated module-initialisation source (PX_INITIALIZE_MODULE,
# which registers the module when the library is loaded and defines
# px::GetModuleContext() for it), sets PX_MODULE_NAME=<name> and links Plexel.
# With AUTOLOAD_WITH the library is built into lib/<host module name>/, the
# folder the host module auto-loads, with RPATH $ORIGIN/.. so that it finds
# the libraries in lib/. An executable gets ENABLE_EXPORTS so that its
# activator symbol can be resolved.
function(vrex_add_px_module)
  cmake_parse_arguments(M "" "TARGET;MODULE_NAME;AUTOLOAD_WITH" "" ${ARGN})
  if(NOT M_TARGET OR NOT TARGET ${M_TARGET})
    message(FATAL_ERROR "vrex_add_px_module: TARGET '${M_TARGET}' is not a target")
  endif()
  if(NOT M_MODULE_NAME MATCHES "^[A-Za-z_][A-Za-z0-9_]*$")
    message(FATAL_ERROR "vrex_add_px_module: MODULE_NAME '${M_MODULE_NAME}' must be a C identifier")
  endif()
  set(_init "${CMAKE_CURRENT_BINARY_DIR}/${M_TARGET}_pxModuleInit.cpp")
  set(MODULE_NAME "${M_MODULE_NAME}")
  configure_file("${_VREX_PLATFORM_CMAKE_DIR}/pxModuleInit.cpp.in" "${_init}" @ONLY)
  target_sources(${M_TARGET} PRIVATE "${_init}")
  target_compile_definitions(${M_TARGET} PRIVATE PX_MODULE_NAME=${M_MODULE_NAME})
  target_link_libraries(${M_TARGET} PRIVATE Platform::Plexel)
  get_target_property(_type ${M_TARGET} TYPE)
  if(_type STREQUAL "EXECUTABLE")
    set_target_properties(${M_TARGET} PROPERTIES ENABLE_EXPORTS ON)
  endif()
  if(M_AUTOLOAD_WITH)
    if(NOT _type STREQUAL "SHARED_LIBRARY" AND NOT _type STREQUAL "MODULE_LIBRARY")
      message(FATAL_ERROR "vrex_add_px_module: an auto-load module must be a shared library")
    endif()
    set_target_properties(${M_TARGET} PROPERTIES
      LIBRARY_OUTPUT_DIRECTORY "${CMAKE_LIBRARY_OUTPUT_DIRECTORY}/${M_AUTOLOAD_WITH}"
      BUILD_RPATH "$ORIGIN/.."
      INSTALL_RPATH "$ORIGIN/.."
      VREX_AUTOLOAD_WITH "${M_AUTOLOAD_WITH}")
  endif()
endfunction()

# vrex_platform_test(NAME <exe> SOURCES <src...> [LINKS <targets...>]
#                    [LABELS unit|offscreen|xvfb] [TIMEOUT <s>] [DEPENDS <targets...>])
#
# A GoogleTest executable on the project's test main (crg_add_gtest), each
# test case registered with CTest under the given label; offscreen and xvfb
# tests get the Qt test main (one QApplication, crg_add_gtest(... QT)):
#   unit       no display;
#   offscreen  QT_QPA_PLATFORM=offscreen (the project's default environment);
#   xvfb       run (and discovered) under "xvfb-run -a" with Mesa's software
#              rasteriser, for GL and WebEngine tests.
# DEPENDS names targets (for example run-time loaded modules) that must be
# built before the test runs.
function(vrex_platform_test)
  cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LINKS;LABELS;DEPENDS" ${ARGN})
  if(NOT CRG_BUILD_TESTING)
    return()
  endif()
  if(NOT T_LABELS)
    set(T_LABELS unit)
  endif()
  set(_timeout)
  if(T_TIMEOUT)
    set(_timeout TIMEOUT ${T_TIMEOUT})
  endif()
  if("xvfb" IN_LIST T_LABELS)
    find_program(VREX_XVFB_RUN xvfb-run)
    if(VREX_XVFB_RUN)
      # Initialises the target's CROSSCOMPILING_EMULATOR, which wraps both the
      # test discovery and every test run.
      set(CMAKE_CROSSCOMPILING_EMULATOR
        "env;LIBGL_ALWAYS_SOFTWARE=1;QT_QPA_PLATFORM=xcb;${VREX_XVFB_RUN};-a")
    else()
      message(WARNING "vrex_platform_test: xvfb-run not found; ${T_NAME} runs without a virtual display")
    endif()
  endif()
  set(_qt)
  if("offscreen" IN_LIST T_LABELS OR "xvfb" IN_LIST T_LABELS)
    set(_qt QT)
  endif()
  crg_add_gtest(NAME ${T_NAME} SOURCES ${T_SOURCES} LINKS ${T_LINKS} LABELS ${T_LABELS} ${_timeout} ${_qt})
  if(T_DEPENDS)
    add_dependencies(${T_NAME} ${T_DEPENDS})
  endif()
endfunction()
