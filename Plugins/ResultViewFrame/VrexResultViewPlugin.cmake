# The frame of the registration result-view plug-ins: one workbench plug-in
# that contributes exactly one view, on top of vrex_add_plugin.
#
# vrex_add_result_view_plugin(NAME <symbolic name> PLUGIN_NAME <text>
#   VIEW_ID <id> VIEW_NAME <text> VIEW_CLASS <class> VIEW_HEADER <header>
#   ICON <path below the folder, e.g. resources/icon.svg>
#   MANUAL_TITLE <text> MANUAL <html fragment>
#   SOURCES <src...> [UI <ui...>] [LINKS <targets...>])
#
# Generates, into the calling folder's build tree:
# - plugin.xml with one view (point "org.orvane.ui.views", category
#   "Registration") and the manifest headers (version 0.1, requiring the
#   common plug-in and the data manager);
# - the activator <target>_Activator (header and source): its start
#   registers VIEW_CLASS with orvane::ExtensionType under its Qt class name
#   and keeps the plug-in context, stop clears it; its Qt metadata IID is the
#   target name;
# - the user manual resources/<target>.qch: namespace <symbolic name>,
#   virtual folder "bundle", filter attribute "doxygen", a table of contents
#   rooted at index.html, and the page <view id with "_">.html (MANUAL_TITLE,
#   the MANUAL fragment as body) as the single keyword.
# The target (the library name without "lib") logs under its own name and
# offers the folder's src/, the frame's include/ (QvrexResultViewForm.h) and the
# generated activator header to whoever
# links it (the frame test does).
include_guard(GLOBAL)
include(VrexPlatformMacros)


function(vrex_add_result_view_plugin)
  cmake_parse_arguments(R "" "NAME;PLUGIN_NAME;VIEW_ID;VIEW_NAME;VIEW_CLASS;VIEW_HEADER;ICON;MANUAL_TITLE;MANUAL"
    "SOURCES;UI;LINKS" ${ARGN})
  foreach(_required NAME PLUGIN_NAME VIEW_ID VIEW_NAME VIEW_CLASS VIEW_HEADER ICON MANUAL_TITLE MANUAL)
    if(NOT R_${_required})
      message(FATAL_ERROR "vrex_add_result_view_plugin: ${_required} is missing")
    endif()
  endforeach()
  # Found from the function's own file: the include guard makes the folders
  # after the first one skip the file, and with it any variable it sets.
  set(_VREX_RESULT_VIEW_TEMPLATES "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/templates")
  set(_VREX_RESULT_VIEW_INCLUDE "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/include")
  string(REPLACE "." "_" _target "${R_NAME}")
  string(REPLACE "." "_" _page "${R_VIEW_ID}")
  set(_gen "${CMAKE_CURRENT_BINARY_DIR}/${_target}_frame")

  # Names the templates use.
  set(SYMBOLIC_NAME "${R_NAME}")
  set(TARGET_NAME "${_target}")
  set(ACTIVATOR "${_target}_Activator")
  set(VIEW_ID "${R_VIEW_ID}")
  set(VIEW_NAME "${R_VIEW_NAME}")
  set(VIEW_CLASS "${R_VIEW_CLASS}")
  set(VIEW_HEADER "${R_VIEW_HEADER}")
  set(ICON "${R_ICON}")
  set(MANUAL_TITLE "${R_MANUAL_TITLE}")
  set(MANUAL_PAGE "${_page}.html")
  set(PLUGIN_TITLE "${R_PLUGIN_NAME}")
  get_filename_component(_manual "${R_MANUAL}" ABSOLUTE)
  file(READ "${_manual}" MANUAL_BODY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_manual}")

  configure_file("${_VREX_RESULT_VIEW_TEMPLATES}/plugin.xml.in" "${_gen}/plugin.xml" @ONLY)
  configure_file("${_VREX_RESULT_VIEW_TEMPLATES}/Activator.h.in" "${_gen}/${ACTIVATOR}.h" @ONLY)
  configure_file("${_VREX_RESULT_VIEW_TEMPLATES}/Activator.cpp.in" "${_gen}/${ACTIVATOR}.cpp" @ONLY)
  configure_file("${_VREX_RESULT_VIEW_TEMPLATES}/manual.qhp.in" "${_gen}/help/${_target}.qhp" @ONLY)
  configure_file("${_VREX_RESULT_VIEW_TEMPLATES}/index.html.in" "${_gen}/help/index.html" @ONLY)
  configure_file("${_VREX_RESULT_VIEW_TEMPLATES}/manual.html.in" "${_gen}/help/${MANUAL_PAGE}" @ONLY)
  # The icon sits beside plugin.xml, where its path points.
  configure_file("${R_ICON}" "${_gen}/${R_ICON}" COPYONLY)

  vrex_add_plugin(NAME ${R_NAME}
    SOURCES ${R_SOURCES} "${_gen}/${ACTIVATOR}.h" "${_gen}/${ACTIVATOR}.cpp"
    UI ${R_UI}
    RESOURCES "${_gen}/${R_ICON}"
    MANIFEST_HEADERS
      "Plugin-Name=${R_PLUGIN_NAME}"
      "Plugin-Version=0.1"
      "Plugin-Vendor=Coregis developers"
      "Plugin-ContactAddress=the Coregis developers' issue tracker"
      "Require-Plugin=org.vrex.gui.qt.common,org.vrex.gui.qt.datamanager"
    PLUGIN_XML "${_gen}/plugin.xml"
    QCH "${_gen}/help"
    LINKS Platform::org_vrex_gui_qt_common Platform::Orvane Platform::VrexQtWidgets VrexLog Qt5::Widgets ${R_LINKS})
  # Whoever links the plug-in (its tests) sees the view's headers, its form
  # and what they include.
  target_include_directories(${_target} PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}/src" "${_gen}"
    "${_VREX_RESULT_VIEW_INCLUDE}"
    "${CMAKE_CURRENT_BINARY_DIR}/${_target}_autogen/include")
  target_link_libraries(${_target} PUBLIC Platform::org_vrex_gui_qt_common Platform::Orvane Platform::VrexQtWidgets
    Qt5::Widgets ${R_LINKS})
  set_target_properties(${_target} PROPERTIES VREX_LOG_MODULE_NAME ${_target})
endfunction()
