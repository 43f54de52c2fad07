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
#                    [LABELS unit|offscreen|xvfb] [TIMEOUT <s>] [DEPENDS <targets...>]
#                    [SHARDS <n>] [ENVIRONMENT <VAR=value...>])
#
# A GoogleTest executable on the project's test main (crg_add_gtest);
# offscreen and xvfb tests get the Qt test main (one QApplication,
# crg_add_gtest(... QT)):
#   unit       each case is a CTest test, no display;
#   offscreen  each case is a CTest test, QT_QPA_PLATFORM=offscreen (the
#              project's default environment);
#   xvfb       the whole executable is one CTest test (one display for all its
#              cases; the output names each case), run by vrexXvfbRun.sh on
#              Xvfb with Mesa's software rasteriser, Xvfb -noreset and
#              VREX_TEST_SCREENSHOT_DIR defaulting to Testing/screenshots/ of
#              the build tree. Each run gets a display of its own (the
#              server picks a free number), so xvfb tests run beside each
#              other and beside the rest under ctest -j, each in a "display"
#              slot (CRG_DISPLAY_TEST_PROPERTIES, see CRGMacros.cmake); they
#              cost more than a unit test (COST), so that ctest starts them
#              first and none is left to run alone at the end. Keep the number of xvfb
#              executables small; SHARDS <n> splits a long one into n CTest
#              tests "<exe>_<i>of<n>" (each on a display of its own),
#              ENVIRONMENT adds to each test's environment (both for xvfb
#              tests only).
# DEPENDS names targets (for example run-time loaded modules) that must be
# built before the test runs.
# The CTest COST of an xvfb test: ctest starts tests of a higher cost first
# (until a run has measured them). Every such test starts the real program
# or real windows on a display of its own and takes many times as long as a
# unit test case.
set(VREX_XVFB_TEST_COST 1000)

function(vrex_platform_test)
  cmake_parse_arguments(T "" "NAME;TIMEOUT;SHARDS" "SOURCES;LINKS;LABELS;DEPENDS;ENVIRONMENT" ${ARGN})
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
  set(_qt)
  if("offscreen" IN_LIST T_LABELS OR "xvfb" IN_LIST T_LABELS)
    set(_qt QT)
  endif()
  if("xvfb" IN_LIST T_LABELS)
    find_program(VREX_XVFB Xvfb)
    set(_launcher)
    if(VREX_XVFB)
      # This file's folder, also when the caller's directory did not include it first.
      set(_launcher LAUNCHER "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/vrexXvfbRun.sh" "${CMAKE_BINARY_DIR}/Testing/screenshots")
    else()
      message(WARNING "vrex_platform_test: Xvfb not found (package xvfb); ${T_NAME} runs without a virtual display")
    endif()
    set(_shards)
    if(T_SHARDS)
      set(_shards SHARDS ${T_SHARDS})
    endif()
    crg_add_gtest(NAME ${T_NAME} SOURCES ${T_SOURCES} LINKS ${T_LINKS} LABELS ${T_LABELS} ${_timeout} ${_qt}
                  WHOLE_EXECUTABLE ${_launcher} ${_shards})
    get_property(_tests TARGET ${T_NAME} PROPERTY CRG_TESTS)
    set_tests_properties(${_tests} PROPERTIES COST ${VREX_XVFB_TEST_COST} ${CRG_DISPLAY_TEST_PROPERTIES})
    if(T_ENVIRONMENT)
      set_property(TEST ${_tests} APPEND PROPERTY ENVIRONMENT ${T_ENVIRONMENT})
    endif()
    if(TARGET CRGKeepLibrariesLoaded)
      # The programs these tests start (the workbench) carry no built-in
      # suppressions of their own. gcc's AddressSanitizer runtime is a shared
      # library that wants to be the first one loaded; the preloaded shim
      # defines dlclose only, which the runtime does not intercept, so the
      # order does not matter and the runtime's check is turned off.
      set_property(TEST ${_tests} APPEND PROPERTY ENVIRONMENT "LD_PRELOAD=$<TARGET_FILE:CRGKeepLibrariesLoaded>"
                   "LSAN_OPTIONS=suppressions=${CRG_SANITIZER_SUPPRESSIONS_DIR}/lsan.supp"
                   "ASAN_OPTIONS=verify_asan_link_order=0")
      add_dependencies(${T_NAME} CRGKeepLibrariesLoaded)
    endif()
  else()
    if(T_SHARDS OR T_ENVIRONMENT)
      message(FATAL_ERROR "vrex_platform_test: SHARDS and ENVIRONMENT are for xvfb tests (${T_NAME})")
    endif()
    crg_add_gtest(NAME ${T_NAME} SOURCES ${T_SOURCES} LINKS ${T_LINKS} LABELS ${T_LABELS} ${_timeout} ${_qt})
  endif()
  if(T_DEPENDS)
    add_dependencies(${T_NAME} ${T_DEPENDS})
  endif()
endfunction()

# vrex_add_plugin(NAME <symbolic name> SOURCES <src...> [UI <ui...>]
#                 [RESOURCES <files...>] MANIFEST_HEADERS <Key=value...>
#                 PLUGIN_XML <file> [QCH <folder with a .qhp>] [PX_MODULE]
#                 [LINKS <targets...>] [TEST])
#
# Builds the workbench plug-in <symbolic name> as the shared library
# lib<symbolic name with "_" for ".">, into lib/plugins/ of the build and
# install trees (other plug-ins may link it). With TEST it goes into the
# calling folder's plugins/ of the build tree and is never installed.
# Generates META-INF/MANIFEST.MF (Plugin-SymbolicName first, then the given
# headers as "Key: value") and two Qt resource trees under ":/<symbolic name>/":
# one with the manifest, one with plugin.xml, the RESOURCES (by their path
# relative to plugin.xml's folder, else the calling folder) and, with QCH, resources/<target>.qch built
# by qhelpgenerator from the folder's .qhp. AUTOMOC, AUTOUIC and AUTORCC are
# on; RPATH is $ORIGIN/..:$ORIGIN. PX_MODULE makes the library the px module
# named after the target. The target's name is the library name without "lib".
function(vrex_add_plugin)
  cmake_parse_arguments(P "PX_MODULE;TEST" "NAME;PLUGIN_XML;QCH"
    "SOURCES;UI;RESOURCES;MANIFEST_HEADERS;LINKS" ${ARGN})
  if(NOT P_NAME MATCHES "^[A-Za-z_][A-Za-z0-9_]*(\\.[A-Za-z0-9_]+)*$")
    message(FATAL_ERROR "vrex_add_plugin: NAME '${P_NAME}' is not a symbolic name")
  endif()
  if(P_TEST AND NOT CRG_BUILD_TESTING)
    return()
  endif()
  string(REPLACE "." "_" _target "${P_NAME}")
  set(_gen "${CMAKE_CURRENT_BINARY_DIR}/${_target}_plugin")

  # The manifest.
  set(_manifest "Plugin-SymbolicName: ${P_NAME}\n")
  foreach(_header IN LISTS P_MANIFEST_HEADERS)
    string(FIND "${_header}" "=" _eq)
    if(_eq LESS 1)
      message(FATAL_ERROR "vrex_add_plugin(${P_NAME}): manifest header '${_header}' is not Key=value")
    endif()
    string(SUBSTRING "${_header}" 0 ${_eq} _key)
    math(EXPR _value_start "${_eq} + 1")
    string(SUBSTRING "${_header}" ${_value_start} -1 _value)
    if(NOT _key STREQUAL "Plugin-SymbolicName")
      string(APPEND _manifest "${_key}: ${_value}\n")
    endif()
  endforeach()
  file(GENERATE OUTPUT "${_gen}/META-INF/MANIFEST.MF" CONTENT "${_manifest}")

  # Tree 2: plugin.xml, resources, and the help file.
  set(_files)
  set(_depends)
  if(P_PLUGIN_XML)
    get_filename_component(_xml "${P_PLUGIN_XML}" ABSOLUTE)
    string(APPEND _files "    <file alias=\"plugin.xml\">${_xml}</file>\n")
    list(APPEND _depends "${_xml}")
  endif()
  # Resources are named by their path relative to plugin.xml's folder (as
  # plugin.xml names its icons), else to the calling folder.
  set(_base "${CMAKE_CURRENT_SOURCE_DIR}")
  if(P_PLUGIN_XML)
    get_filename_component(_base "${_xml}" DIRECTORY)
  endif()
  foreach(_resource IN LISTS P_RESOURCES)
    get_filename_component(_abs "${_resource}" ABSOLUTE)
    file(RELATIVE_PATH _alias "${_base}" "${_abs}")
    string(APPEND _files "    <file alias=\"${_alias}\">${_abs}</file>\n")
    list(APPEND _depends "${_abs}")
  endforeach()
  if(P_QCH)
    get_filename_component(_qch_dir "${P_QCH}" ABSOLUTE)
    file(GLOB _qhp "${_qch_dir}/*.qhp")
    find_program(VREX_QHELPGENERATOR NAMES qhelpgenerator qhelpgenerator-qt5
      HINTS /usr/lib/qt5/bin /usr/lib/x86_64-linux-gnu/qt5/bin)
    if(NOT _qhp)
      message(WARNING "vrex_add_plugin(${P_NAME}): no .qhp in ${_qch_dir}; the plug-in has no help file")
    elseif(NOT VREX_QHELPGENERATOR)
      message(WARNING "vrex_add_plugin(${P_NAME}): qhelpgenerator not found (qttools5-dev-tools); the plug-in has no help file")
    else()
      list(GET _qhp 0 _qhp)
      file(GLOB_RECURSE _qch_inputs "${_qch_dir}/*")
      set(_qch "${_gen}/resources/${_target}.qch")
      add_custom_command(OUTPUT "${_qch}"
        COMMAND ${CMAKE_COMMAND} -E make_directory "${_gen}/resources"
        COMMAND ${VREX_QHELPGENERATOR} "${_qhp}" -o "${_qch}"
        DEPENDS ${_qch_inputs}
        COMMENT "Generating the help file of ${P_NAME}"
        VERBATIM)
      string(APPEND _files "    <file alias=\"resources/${_target}.qch\">${_qch}</file>\n")
      list(APPEND _depends "${_qch}")
    endif()
  endif()

  set(_rcc_sources)
  foreach(_tree manifest cached)
    if(_tree STREQUAL "manifest")
      set(_content "    <file alias=\"META-INF/MANIFEST.MF\">${_gen}/META-INF/MANIFEST.MF</file>\n")
      set(_tree_depends "${_gen}/META-INF/MANIFEST.MF")
    else()
      set(_content "${_files}")
      set(_tree_depends ${_depends})
    endif()
    set(_qrc "${_gen}/${_target}_${_tree}.qrc")
    file(GENERATE OUTPUT "${_qrc}" CONTENT
      "<RCC>\n  <qresource prefix=\"/${P_NAME}\">\n${_content}  </qresource>\n</RCC>\n")
    set(_cpp "${_gen}/qrc_${_target}_${_tree}.cpp")
    # rcc by hand, not AUTORCC: the help file is generated at build time.
    add_custom_command(OUTPUT "${_cpp}"
      COMMAND Qt5::rcc --name "${_target}_${_tree}" --output "${_cpp}" "${_qrc}"
      DEPENDS "${_qrc}" ${_tree_depends}
      VERBATIM)
    # Each resource source defines the same file-scope tables: never batched.
    set_source_files_properties("${_cpp}" PROPERTIES SKIP_AUTOGEN ON SKIP_UNITY_BUILD_INCLUSION ON)
    list(APPEND _rcc_sources "${_cpp}")
  endforeach()

  add_library(${_target} SHARED ${P_SOURCES} ${P_UI} ${_rcc_sources})
  target_link_libraries(${_target} PRIVATE Platform::CTKPluginFramework Qt5::Core ${P_LINKS})
  if(P_TEST)
    set(_out "${CMAKE_CURRENT_BINARY_DIR}/plugins")
  else()
    set(_out "${CMAKE_LIBRARY_OUTPUT_DIRECTORY}/plugins")
  endif()
  set_target_properties(${_target} PROPERTIES
    AUTOMOC ON
    AUTOUIC ON
    AUTORCC ON
    LIBRARY_OUTPUT_DIRECTORY "${_out}"
    BUILD_RPATH "$ORIGIN/..;$ORIGIN"
    INSTALL_RPATH "$ORIGIN/..;$ORIGIN"
    VREX_PLUGIN_SYMBOLIC_NAME "${P_NAME}")
  target_include_directories(${_target} PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}" "${CMAKE_CURRENT_BINARY_DIR}")
  if(P_PX_MODULE)
    vrex_add_px_module(TARGET ${_target} MODULE_NAME ${_target})
  endif()
  if(NOT P_TEST)
    install(TARGETS ${_target} LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}/plugins")
    if(COMMAND crg_add_to_product)
      crg_add_to_product(${_target})
    endif()
  endif()
endfunction()
