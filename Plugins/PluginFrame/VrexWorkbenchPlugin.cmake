# The frame of the workbench plug-ins, on top of vrex_add_plugin: one call
# builds a plug-in with its manifest, its resources, its help collection,
# its plugin.xml and its activator.
#
# vrex_add_workbench_plugin(NAME <symbolic name> PLUGIN_NAME <text>
#   [VERSION <version>] [REQUIRE_PLUGIN <symbolic names...>]
#   [VENDOR <text>] [CONTACT <text>] [MANIFEST_HEADERS <Key=value...>]
#   [VIEW <id> <name> <class> [CATEGORY <category>] [ICON <path>] [DESCRIPTION <text>]]...
#   [PLUGIN_XML <file>]
#   [MANUAL_TITLE <text> MANUAL <html fragment> | HELP <folder with a .qhp>]
#   [RESOURCES <files...>] [QRC <qrc files...>]
#   [ACTIVATOR <class, optionally namespace::class>] [ACTIVATOR_WRITTEN]
#   [REGISTER <classes...>] [HEADERS <headers...>] [IID <iid>]
#   SOURCES <src...> [UI <ui...>] [LINKS <targets...>] [PX_MODULE] [TEST])
#
# The target is the symbolic name with "_" for "." (the library name
# without "lib"); it logs under that name (VREX_LOG_MODULE_NAME).
# - Manifest: Plugin-SymbolicName, Plugin-Name, Plugin-Version (VERSION,
#   default 0.1), Require-Plugin (REQUIRE_PLUGIN joined by ","),
#   Plugin-Vendor and Plugin-ContactAddress (defaults: the Coregis
#   developers), then MANIFEST_HEADERS.
# - plugin.xml: generated for the VIEWs (point "org.orvane.ui.views"; each
#   view element with id, name, class and, when given, category and icon;
#   DESCRIPTION becomes its description element), or PLUGIN_XML as it is
#   (editors, intro and product binding, preference pages, keywords...).
#   One of the two is required.
# - Resources: everything under ":/<symbolic name>/" (vrex_add_plugin):
#   RESOURCES and the icons by their path below the calling folder (with a
#   generated plugin.xml they are copied beside it, where its paths point;
#   with PLUGIN_XML they are named relative to its folder). QRC files keep
#   their own prefixes.
# - Help collection resources/<target>.qch: with MANUAL, namespace <symbolic
#   name>, virtual folder "bundle", filter attribute "doxygen", a table of
#   contents rooted at index.html and the page <first view id, else the
#   symbolic name, with "_">.html (MANUAL_TITLE, the MANUAL fragment as
#   body) as the single keyword; with HELP, the folder's .qhp; else an
#   empty collection under the same namespace.
# - Activator: ACTIVATOR (default <target>_Activator) is generated unless
#   ACTIVATOR_WRITTEN: a QObject and ctkPluginActivator whose start
#   registers each REGISTER class (default: the views' classes) with
#   orvane::ExtensionType under its meta-object class name and keeps the
#   plug-in context (static GetContext()), which stop forgets. HEADERS are
#   the headers of those classes. Its Qt metadata IID is IID (default: the
#   target). A hand-written activator (ACTIVATOR_WRITTEN) is one of the
#   SOURCES; ACTIVATOR then only names it.
# The target offers the calling folder's src/, the generated folder (the
# activator header) and the frame's include/ to whoever links it (its tests).
include_guard(GLOBAL)
include(VrexPlatformMacros)

# Escapes the text for an XML attribute or element.
function(_vrex_xml_escape out text)
  string(REPLACE "&" "&amp;" text "${text}")
  string(REPLACE "<" "&lt;" text "${text}")
  string(REPLACE ">" "&gt;" text "${text}")
  string(REPLACE "\"" "&quot;" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(vrex_add_workbench_plugin)
  # The VIEW groups first: each runs from its keyword to the next VIEW or
  # top-level keyword.
  set(_keywords NAME PLUGIN_NAME VERSION REQUIRE_PLUGIN VENDOR CONTACT MANIFEST_HEADERS PLUGIN_XML MANUAL_TITLE
    MANUAL HELP RESOURCES QRC ACTIVATOR ACTIVATOR_WRITTEN REGISTER HEADERS IID SOURCES UI LINKS PX_MODULE TEST)
  set(_rest)
  set(_views 0)
  set(_in_view FALSE)
  foreach(_arg IN LISTS ARGN)
    if(_arg STREQUAL "VIEW")
      math(EXPR _views "${_views} + 1")
      set(_view_${_views})
      set(_in_view TRUE)
    elseif(_in_view AND NOT _arg IN_LIST _keywords)
      list(APPEND _view_${_views} "${_arg}")
    else()
      set(_in_view FALSE)
      list(APPEND _rest "${_arg}")
    endif()
  endforeach()
  cmake_parse_arguments(W "ACTIVATOR_WRITTEN;PX_MODULE;TEST"
    "NAME;PLUGIN_NAME;VERSION;VENDOR;CONTACT;PLUGIN_XML;MANUAL_TITLE;MANUAL;HELP;ACTIVATOR;IID"
    "REQUIRE_PLUGIN;MANIFEST_HEADERS;RESOURCES;QRC;REGISTER;HEADERS;SOURCES;UI;LINKS" ${_rest})
  if(W_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "vrex_add_workbench_plugin(${W_NAME}): unknown arguments ${W_UNPARSED_ARGUMENTS}")
  endif()
  foreach(_required NAME PLUGIN_NAME SOURCES)
    if(NOT W_${_required})
      message(FATAL_ERROR "vrex_add_workbench_plugin(${W_NAME}): ${_required} is missing")
    endif()
  endforeach()
  # Exactly one of them: views to generate plugin.xml from, or the file.
  if((_views GREATER 0 AND W_PLUGIN_XML) OR (_views EQUAL 0 AND NOT W_PLUGIN_XML))
    message(FATAL_ERROR "vrex_add_workbench_plugin(${W_NAME}): give either VIEWs or PLUGIN_XML")
  endif()
  if(W_MANUAL AND NOT W_MANUAL_TITLE)
    message(FATAL_ERROR "vrex_add_workbench_plugin(${W_NAME}): MANUAL needs MANUAL_TITLE")
  endif()
  if(W_MANUAL AND W_HELP)
    message(FATAL_ERROR "vrex_add_workbench_plugin(${W_NAME}): give MANUAL or HELP, not both")
  endif()
  if(W_TEST AND NOT CRG_BUILD_TESTING)
    return()
  endif()

  # Found from the function's own file: the include guard makes later
  # folders skip the file, and with it any variable it sets.
  set(_templates "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/templates")
  set(_include "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/include")
  string(REPLACE "." "_" _target "${W_NAME}")
  set(_gen "${CMAKE_CURRENT_BINARY_DIR}/${_target}_frame")

  # Defaults of the optional values.
  foreach(_default "VERSION=0.1" "VENDOR=Coregis developers" "CONTACT=the Coregis developers' issue tracker"
      "IID=${_target}" "ACTIVATOR=${_target}_Activator")
    string(REGEX MATCH "^[A-Z]+" _key "${_default}")
    string(LENGTH "${_key}=" _skip)
    string(SUBSTRING "${_default}" ${_skip} -1 _value)
    if(NOT W_${_key})
      set(W_${_key} "${_value}")
    endif()
  endforeach()

  # Names the templates use.
  set(SYMBOLIC_NAME "${W_NAME}")
  set(TARGET_NAME "${_target}")
  set(PLUGIN_IID "${W_IID}")
  _vrex_xml_escape(PLUGIN_TITLE "${W_PLUGIN_NAME}")

  # plugin.xml and the files it points to.
  set(_resources)
  set(_register ${W_REGISTER})
  set(_first_view_id)
  set(_view_names)
  set(_single_category)
  if(_views GREATER 0)
    set(VIEW_ELEMENTS "")
    foreach(_i RANGE 1 ${_views})
      set(_view ${_view_${_i}})
      list(LENGTH _view _count)
      if(_count LESS 3)
        message(FATAL_ERROR "vrex_add_workbench_plugin(${W_NAME}): VIEW needs <id> <name> <class>")
      endif()
      list(GET _view 0 _id)
      list(GET _view 1 _name)
      list(GET _view 2 _class)
      set(_options)
      if(_count GREATER 3)
        list(SUBLIST _view 3 -1 _options)
      endif()
      cmake_parse_arguments(V "" "CATEGORY;ICON;DESCRIPTION" "" ${_options})
      if(V_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "vrex_add_workbench_plugin(${W_NAME}): unknown VIEW arguments ${V_UNPARSED_ARGUMENTS}")
      endif()
      if(NOT _first_view_id)
        set(_first_view_id "${_id}")
      endif()
      if(NOT W_REGISTER)
        list(APPEND _register "${_class}")
      endif()
      foreach(_field _id _name _class)
        _vrex_xml_escape(${_field} "${${_field}}")
      endforeach()
      list(APPEND _view_names "\"${_name}\"")
      set(_single_category "${V_CATEGORY}")
      string(APPEND VIEW_ELEMENTS "    <view id=\"${_id}\"\n          name=\"${_name}\"\n          class=\"${_class}\"")
      if(V_CATEGORY)
        _vrex_xml_escape(_category "${V_CATEGORY}")
        string(APPEND VIEW_ELEMENTS "\n          category=\"${_category}\"")
      endif()
      if(V_ICON)
        string(APPEND VIEW_ELEMENTS "\n          icon=\"${V_ICON}\"")
        list(APPEND _resources "${V_ICON}")
      endif()
      if(V_DESCRIPTION)
        _vrex_xml_escape(_description "${V_DESCRIPTION}")
        string(APPEND VIEW_ELEMENTS ">\n      <description>${_description}</description>\n    </view>\n")
      else()
        string(APPEND VIEW_ELEMENTS "/>\n")
      endif()
    endforeach()
    configure_file("${_templates}/plugin.xml.in" "${_gen}/plugin.xml" @ONLY)
    set(_plugin_xml "${_gen}/plugin.xml")
    # The resources sit beside the generated plugin.xml, where its paths point.
    set(_copied)
    foreach(_resource IN LISTS _resources W_RESOURCES)
      get_filename_component(_abs "${_resource}" ABSOLUTE)
      file(RELATIVE_PATH _relative "${CMAKE_CURRENT_SOURCE_DIR}" "${_abs}")
      configure_file("${_abs}" "${_gen}/${_relative}" COPYONLY)
      list(APPEND _copied "${_gen}/${_relative}")
    endforeach()
    list(REMOVE_DUPLICATES _copied)
    set(_resources ${_copied})
  else()
    get_filename_component(_plugin_xml "${W_PLUGIN_XML}" ABSOLUTE)
    set(_resources ${W_RESOURCES})
  endif()

  # The help collection.
  if(W_HELP)
    get_filename_component(_help "${W_HELP}" ABSOLUTE)
  else()
    set(_help "${_gen}/help")
    if(_first_view_id)
      string(REPLACE "." "_" _page "${_first_view_id}")
    else()
      set(_page "${_target}")
    endif()
    set(MANUAL_PAGE "${_page}.html")
    # The contents page names what the plug-in contributes.
    list(LENGTH _view_names _named)
    list(JOIN _view_names ", " _names)
    set(INDEX_SUMMARY "")
    if(_named EQUAL 1 AND _single_category)
      _vrex_xml_escape(_category "${_single_category}")
      set(INDEX_SUMMARY "<p>This plug-in contributes the view ${_names} to the category \"${_category}\".</p>\n")
    elseif(_named EQUAL 1)
      set(INDEX_SUMMARY "<p>This plug-in contributes the view ${_names}.</p>\n")
    elseif(_named GREATER 1)
      set(INDEX_SUMMARY "<p>This plug-in contributes the views ${_names}.</p>\n")
    endif()
    if(W_MANUAL)
      _vrex_xml_escape(MANUAL_TITLE "${W_MANUAL_TITLE}")
      get_filename_component(_manual "${W_MANUAL}" ABSOLUTE)
      file(READ "${_manual}" MANUAL_BODY)
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_manual}")
      configure_file("${_templates}/manual.qhp.in" "${_help}/${_target}.qhp" @ONLY)
      configure_file("${_templates}/index.html.in" "${_help}/index.html" @ONLY)
      configure_file("${_templates}/manual.html.in" "${_help}/${MANUAL_PAGE}" @ONLY)
    else()
      configure_file("${_templates}/empty.qhp.in" "${_help}/${_target}.qhp" @ONLY)
    endif()
  endif()

  # The activator.
  set(_activator_sources)
  string(REGEX MATCH "[^:]+$" ACTIVATOR_CLASS "${W_ACTIVATOR}")
  if(NOT W_ACTIVATOR_WRITTEN)
    set(ACTIVATOR "${W_ACTIVATOR}")
    set(NAMESPACE_OPEN "")
    set(NAMESPACE_CLOSE "")
    string(REGEX MATCH "^(.*)::[^:]+$" _qualified "${W_ACTIVATOR}")
    if(_qualified)
      set(NAMESPACE_OPEN "namespace ${CMAKE_MATCH_1}\n{\n")
      set(NAMESPACE_CLOSE "} // namespace ${CMAKE_MATCH_1}\n")
    endif()
    string(REPLACE "::" "_" ACTIVATOR_GUARD "${W_ACTIVATOR}")
    string(TOUPPER "${ACTIVATOR_GUARD}_H" ACTIVATOR_GUARD)
    set(ACTIVATOR_INCLUDES "")
    foreach(_header IN LISTS W_HEADERS)
      string(APPEND ACTIVATOR_INCLUDES "#include \"${_header}\"\n")
    endforeach()
    set(REGISTRATIONS "")
    foreach(_class IN LISTS _register)
      string(APPEND REGISTRATIONS "  Register<${_class}>();\n")
    endforeach()
    set(REGISTERED_CLASSES "${_register}")
    string(REPLACE ";" ", " REGISTERED_CLASSES "${REGISTERED_CLASSES}")
    configure_file("${_templates}/Activator.h.in" "${_gen}/${ACTIVATOR_CLASS}.h" @ONLY)
    configure_file("${_templates}/Activator.cpp.in" "${_gen}/${ACTIVATOR_CLASS}.cpp" @ONLY)
    set(_activator_sources "${_gen}/${ACTIVATOR_CLASS}.h" "${_gen}/${ACTIVATOR_CLASS}.cpp")
  endif()

  set(_options)
  if(W_PX_MODULE)
    list(APPEND _options PX_MODULE)
  endif()
  if(W_TEST)
    list(APPEND _options TEST)
  endif()
  list(JOIN W_REQUIRE_PLUGIN "," _requires)
  set(_requires_header)
  if(_requires)
    set(_requires_header "Require-Plugin=${_requires}")
  endif()
  vrex_add_plugin(NAME ${W_NAME} ${_options}
    SOURCES ${W_SOURCES} ${W_QRC} ${_activator_sources}
    UI ${W_UI}
    RESOURCES ${_resources}
    MANIFEST_HEADERS
      "Plugin-Name=${W_PLUGIN_NAME}"
      "Plugin-Version=${W_VERSION}"
      "Plugin-Vendor=${W_VENDOR}"
      "Plugin-ContactAddress=${W_CONTACT}"
      ${_requires_header}
      ${W_MANIFEST_HEADERS}
    PLUGIN_XML "${_plugin_xml}"
    QCH "${_help}"
    LINKS Platform::Orvane VrexLog Qt5::Widgets ${W_LINKS})
  # Whoever links the plug-in (its tests) sees the plug-in's headers, the
  # activator's and the frame's, and what they include.
  target_include_directories(${_target} PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}/src" "${_gen}" "${_include}"
    "${CMAKE_CURRENT_BINARY_DIR}/${_target}_autogen/include")
  target_link_libraries(${_target} PUBLIC Platform::Orvane Qt5::Widgets ${W_LINKS})
  set_target_properties(${_target} PROPERTIES VREX_LOG_MODULE_NAME ${_target})
endfunction()

# vrex_add_result_view_plugin(NAME <symbolic name> PLUGIN_NAME <text>
#   VIEW_ID <id> VIEW_NAME <text> VIEW_CLASS <class> VIEW_HEADER <header>
#   ICON <path below the folder, e.g. resources/icon.svg>
#   MANUAL_TITLE <text> MANUAL <html fragment>
#   SOURCES <src...> [UI <ui...>] [LINKS <targets...>])
#
# A registration result-view plug-in: vrex_add_workbench_plugin with one
# view in the category "Registration", version 0.1, requiring the common
# plug-in and the data manager, the generated activator and the manual;
# it links the common plug-in and the toolkit's Qt widgets.
function(vrex_add_result_view_plugin)
  cmake_parse_arguments(R "" "NAME;PLUGIN_NAME;VIEW_ID;VIEW_NAME;VIEW_CLASS;VIEW_HEADER;ICON;MANUAL_TITLE;MANUAL"
    "SOURCES;UI;LINKS" ${ARGN})
  foreach(_required NAME PLUGIN_NAME VIEW_ID VIEW_NAME VIEW_CLASS VIEW_HEADER ICON MANUAL_TITLE MANUAL)
    if(NOT R_${_required})
      message(FATAL_ERROR "vrex_add_result_view_plugin: ${_required} is missing")
    endif()
  endforeach()
  vrex_add_workbench_plugin(NAME ${R_NAME}
    PLUGIN_NAME "${R_PLUGIN_NAME}"
    VERSION 0.1
    REQUIRE_PLUGIN org.vrex.gui.qt.common org.vrex.gui.qt.datamanager
    VIEW "${R_VIEW_ID}" "${R_VIEW_NAME}" "${R_VIEW_CLASS}" CATEGORY Registration ICON "${R_ICON}"
    HEADERS "${R_VIEW_HEADER}"
    MANUAL_TITLE "${R_MANUAL_TITLE}"
    MANUAL "${R_MANUAL}"
    SOURCES ${R_SOURCES}
    UI ${R_UI}
    LINKS Platform::org_vrex_gui_qt_common Platform::VrexQtWidgets ${R_LINKS})
endfunction()
