# Build speed, for every target of the tree without any call in its folder:
#
# - Optimisation: Release builds compile the product (libraries, algorithm
#   libraries, plug-ins, programs) and the benchmarks with the build type's
#   own -O3. The registrations spend their time in ITK templates that the
#   algorithm libraries instantiate: at -O2 the multi-modal registrations of
#   the head took 1.4-1.6 times as long in their benchmark, the deformable
#   ones, the ICP metric, the field inversion and image mapping 1.1-2 times
#   (the model fits the same); the benchmarks measure what users run. A
#   build that only keeps the benchmarks compiling (.ci/run) gives them
#   CRG_BENCHMARK_OPTIMIZATION=-O0 (crg_add_benchmark in CRGMacros.cmake).
#   The test programs (crg_add_gtest, vrex_platform_test), their shared
#   test/common objects and the fuzz corpus programs compile with
#   CRG_TEST_OPTIMIZATION (-O0): most of their compile time is the optimiser
#   working on ITK templates that they instantiate, while their run time is
#   mostly spent in the libraries they test. Those whose own sources run
#   templates over real images compile with -O1
#   (crg_optimize_test_programs in their folder), chosen by their test time.
#
# - Test programs: CRG_MERGE_TEST_PROGRAMS builds the test sources of one
#   folder that share their settings as one program (crg_add_gtest in
#   CRGMacros.cmake); its unity batches then share what the sources have in
#   common, which the single-source programs could not.
#
# - Linker: CRG_LINKER "auto" links with mold, lld or gold, the first that
#   works (-fuse-ld=...); "default" keeps the compiler's own.
#
# - Precompiled headers of the third-party headers (standard library, ITK,
#   VTK, Qt, GoogleTest) that most sources include:
#     the test programs and the fuzz corpus programs share precompiled
#     headers, one for each group of programs with the same main (Qt or not),
#     compile options and definitions (Qt's module markers aside), built once
#     by an object library CRG_*_PCH_<hash> of the top-level folder;
#     every other target that compiles at least CRG_PCH_MIN_SOURCES C++
#     translation units (sources, or unity batches of them) gets its own
#     one, made of the headers of what it links (ITK, VTK, Qt).
#   Only headers of other projects go in, never the project's own, and never
#   ITK's file readers and writers: they register ITK's IO factories in each
#   translation unit that includes them (ITK_USE_FILE), which stays as it is.
#   A target opts out with the property CRG_NO_PCH. gcc only (it falls back
#   to the plain header when a precompiled one does not fit a source's flags,
#   and -Winvalid-pch says so; clang stops instead). Off with
#   -DCRG_PRECOMPILED_HEADERS=OFF.
#
# - Unity builds: every target compiles its C++ sources in batches of
#   CRG_UNITY_BATCH_SIZE, one translation unit per batch (CMake's
#   UNITY_BUILD). A library of many small sources otherwise pays for the same
#   headers, the same inline functions and the same template instances in
#   every source: the platform core of about a hundred sources takes 160
#   instead of 270 CPU seconds this way, the product about a quarter and the
#   whole tree about a fifth less (measured side by side).
#   So that sources can share a batch, names at file scope (anonymous
#   namespaces included) are unique within a target. A source that cannot
#   share one sets SKIP_UNITY_BUILD_INCLUSION; sources with compile settings
#   of their own and generated resource sources stay apart by themselves.
#   Explicit instances of heavy templates on the build's critical path
#   (crg_unity_compile_apart) compile apart too: in one batch they made the
#   build's longest compile (87 CPU seconds), which the rest of a many-CPU
#   build waited for. Apart they cost a few per cent more CPU time (sources
#   of one template share its parsing): a two-CPU build, which keeps both
#   CPUs busy to its end, gains nothing from them.
#   Off with -DCRG_UNITY_BUILD=OFF (each source alone, as an editor's
#   incremental build may prefer).

include_guard(GLOBAL)
set(_CRG_BUILD_SPEED_DIR "${CMAKE_CURRENT_LIST_DIR}")

# An older build directory may hold an entry CRG_RELEASE_OPTIMIZATION that
# lowered Release builds to -O2: it is dropped, so that such a directory
# builds the product at -O3 as a new one does.
unset(CRG_RELEASE_OPTIMIZATION CACHE)

set(CRG_TEST_OPTIMIZATION "-O0" CACHE STRING
  "Optimisation of the test programs in Release builds (empty: the build type's)")
set(CRG_TEST_COMPILE_OPTIONS)
if(CRG_TEST_OPTIMIZATION)
  set(CRG_TEST_COMPILE_OPTIONS "$<$<CONFIG:Release>:${CRG_TEST_OPTIMIZATION}>")
endif()

# crg_optimize_test_programs(<test programs...>)
# Test programs whose own sources run templates over real images (plain ITK
# pipelines to compare with, algorithm classes instantiated in the test, an
# exhaustive metric search, field inversions) spend nearly all their run
# time in their own code, and take three to ten times as long at -O0; they
# compile with -O1 in Release builds (after the test level, so it wins),
# with a precompiled header and shared test/common objects of their own
# settings.
function(crg_optimize_test_programs)
  if(NOT CRG_TEST_OPTIMIZATION)
    return()
  endif()
  foreach(_program IN LISTS ARGN)
    if(TARGET ${_program})
      target_compile_options(${_program} PRIVATE "$<$<CONFIG:Release>:-O1>")
    endif()
  endforeach()
endfunction()

set(CRG_LINKER "auto" CACHE STRING "Linker: auto (mold, lld or gold, the first that works), mold, lld, gold or default")
if(NOT CRG_LINKER STREQUAL "default")
  include(CheckLinkerFlag)
  set(_crg_linkers ${CRG_LINKER})
  if(CRG_LINKER STREQUAL "auto")
    set(_crg_linkers mold lld gold)
  endif()
  foreach(_crg_linker IN LISTS _crg_linkers)
    check_linker_flag(CXX "-fuse-ld=${_crg_linker}" CRG_HAVE_LINKER_${_crg_linker})
    if(CRG_HAVE_LINKER_${_crg_linker})
      add_link_options("-fuse-ld=${_crg_linker}")
      message(STATUS "Linking with ${_crg_linker}")
      break()
    endif()
  endforeach()
endif()

option(CRG_MERGE_TEST_PROGRAMS "Build the test sources of a folder that share their settings as one program" ON)

option(CRG_UNITY_BUILD "Compile the sources of each target in batches (CMake's unity build)" ON)
set(CRG_UNITY_BATCH_SIZE 8 CACHE STRING "Sources of a target compiled together in one unity translation unit")
if(CRG_UNITY_BUILD)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE ${CRG_UNITY_BATCH_SIZE})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # gcc takes the sources of a batch for headers and warns about every test
    # fixture of an anonymous namespace that a test derives from.
    add_compile_options("$<$<COMPILE_LANGUAGE:CXX>:-Wno-subobject-linkage>")
  endif()
endif()

# crg_unity_compile_apart(<sources...>)
# Sources of the calling folder that each compile as a translation unit of
# their own: explicit instances of heavy templates (a mapping template for
# every pixel type of one dimension, say) that would make their batch the
# longest compile of the build, on a chain the rest of the build waits for.
function(crg_unity_compile_apart)
  set_source_files_properties(${ARGN} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

# crg_unity_keep_apart(<sources...>)
# Sources that targets of other folders get from a usage requirement
# (INTERFACE sources) and that must stay translation units of their own in
# every target: a static library's batch would otherwise carry them into an
# archive member that a program links beside its own copy.
function(crg_unity_keep_apart)
  set_property(GLOBAL APPEND PROPERTY CRG_UNITY_APART_SOURCES ${ARGN})
endfunction()

set(_crg_pch_default OFF)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(_crg_pch_default ON)
endif()
option(CRG_PRECOMPILED_HEADERS "Precompiled headers for the third-party headers (gcc)" ${_crg_pch_default})
# Below about eight sources a target's own precompiled header costs more to
# make (7-13 CPU seconds) than its sources save by using it (measured: a
# test plug-in of four sources 16 s with it against 4-6 s without, a library
# of seven sources 30 s either way, one of eight 25 s against 29 s).
set(CRG_PCH_MIN_SOURCES 8 CACHE STRING "Fewest C++ translation units of a target that gets its own precompiled header")
# A test program alone in its group of settings saves a test precompiled
# header's cost (gtest, ITK or Qt on top of the standard library) from about
# three translation units on.
set(CRG_PCH_MIN_TEST_UNITS 3 CACHE STRING "Fewest C++ translation units of a test program alone in its group that gets its own precompiled header")

if(CRG_PRECOMPILED_HEADERS)
  # ccache caches sources that use a precompiled header only with these
  # sloppiness settings; without them every such compile would bypass it.
  find_program(CRG_ENV_PROGRAM env)
  foreach(_lang C CXX)
    if(CMAKE_${_lang}_COMPILER_LAUNCHER AND CRG_ENV_PROGRAM
       AND NOT "${CMAKE_${_lang}_COMPILER_LAUNCHER}" MATCHES "CCACHE_SLOPPINESS")
      set(CMAKE_${_lang}_COMPILER_LAUNCHER "${CRG_ENV_PROGRAM}"
        "CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime"
        ${CMAKE_${_lang}_COMPILER_LAUNCHER})
    endif()
  endforeach()
endif()

set(CRG_PCH_STD_HEADERS
  <algorithm> <array> <atomic> <chrono> <cmath> <cstddef> <cstdint> <cstdlib> <cstring>
  <deque> <exception> <fstream> <functional> <iomanip> <iostream> <limits> <list> <map>
  <memory> <mutex> <numeric> <optional> <set> <sstream> <stdexcept> <string> <thread>
  <tuple> <type_traits> <unordered_map> <utility> <vector>)
# Core of ITK's image, iterator, transform and filter templates; no file IO.
set(CRG_PCH_ITK_HEADERS
  <itkImage.h> <itkImageRegionIterator.h> <itkImageRegionConstIterator.h>
  <itkImageRegionIteratorWithIndex.h> <itkImageRegionConstIteratorWithIndex.h>
  <itkCommand.h> <itkEventObject.h> <itkArray.h> <itkObjectFactory.h>
  <itkAffineTransform.h> <itkEuler3DTransform.h> <itkTranslationTransform.h>
  <itkIdentityTransform.h> <itkLinearInterpolateImageFunction.h>
  <itkImageToImageFilter.h> <itkMultiThreaderBase.h>)
set(CRG_PCH_VTK_HEADERS
  <vtkSmartPointer.h> <vtkNew.h> <vtkObject.h> <vtkImageData.h> <vtkPolyData.h>
  <vtkPointData.h> <vtkMatrix4x4.h>)
set(CRG_PCH_QTCORE_HEADERS
  <QObject> <QString> <QStringList> <QList> <QVector> <QHash> <QMap> <QSet> <QVariant>
  <QPointer> <QDir> <QFile> <QFileInfo> <QTimer> <QCoreApplication> <QThread>
  <QMutex> <QDebug>)
set(CRG_PCH_QTGUI_HEADERS <QColor> <QImage> <QPixmap> <QIcon> <QFont>)
set(CRG_PCH_QTWIDGETS_HEADERS
  <QWidget> <QApplication> <QLabel> <QPushButton> <QComboBox> <QCheckBox>
  <QLineEdit> <QSpinBox> <QDoubleSpinBox> <QGroupBox> <QTabWidget> <QTextEdit>
  <QBoxLayout> <QFileDialog> <QMessageBox>)
set(CRG_PCH_QTTEST_HEADERS <QTest> <QSignalSpy>)
set(CRG_PCH_GTEST_HEADERS <gtest/gtest.h>)

# Imported targets found in a folder of their own whose compile definitions
# no precompiled header tests (VTK's module auto-init lists, the JSON
# library's switches): a program linking them may share a precompiled header.
set(CRG_PCH_INERT_LINKS "^(VTK|nlohmann_json)::")

# Names every target whose usage requirements <target> gets into <out>: what
# it links itself, then what those pass on (INTERFACE_LINK_LIBRARIES, not a
# library's private links or $<LINK_ONLY:...>). <opaque_out> is set when a
# name with "::" is no target here (an imported target of a folder of its
# own, say): its compile definitions are unknown from the top-level folder.
function(_crg_pch_link_closure target out)
  set(_seen)
  set(_queue ${target})
  set(_opaque OFF)
  while(_queue)
    list(POP_FRONT _queue _item)
    if(_item IN_LIST _seen)
      continue()
    endif()
    if(NOT TARGET ${_item})
      if(_item MATCHES "::" AND NOT _item MATCHES "^::@" AND NOT _item MATCHES "${CRG_PCH_INERT_LINKS}")
        set(_opaque ON)
      endif()
      continue()
    endif()
    list(APPEND _seen ${_item})
    get_target_property(_aliased ${_item} ALIASED_TARGET)
    if(_aliased)
      list(APPEND _queue ${_aliased})
      continue()
    endif()
    set(_links)
    if(_item STREQUAL target)
      get_target_property(_direct ${_item} LINK_LIBRARIES)
      if(_direct)
        list(APPEND _links ${_direct})
      endif()
    endif()
    get_target_property(_interface ${_item} INTERFACE_LINK_LIBRARIES)
    if(_interface)
      list(APPEND _links ${_interface})
    endif()
    foreach(_link IN LISTS _links)
      string(REGEX REPLACE "^\\$<BUILD_INTERFACE:(.*)>$" "\\1" _link "${_link}")
      if(NOT _link MATCHES "[$<>]")
        list(APPEND _queue ${_link})
      endif()
    endforeach()
  endwhile()
  set(${out} ${_seen} PARENT_SCOPE)
  set(${out}_OPAQUE ${_opaque} PARENT_SCOPE)
endfunction()

# The headers of what <target> links, into <out>; a donor takes ITK's
# headers by its kind (ITK's include folders are everybody's) without
# linking ITK, whose usage requirements add compile definitions.
function(_crg_pch_headers_for target out)
  _crg_pch_link_closure(${target} _closure)
  get_target_property(_donor_itk ${target} CRG_PCH_ITK)
  if(_donor_itk)
    list(APPEND _closure CRGITKDependency)
  endif()
  set(_headers ${CRG_PCH_STD_HEADERS})
  if(CRGITKDependency IN_LIST _closure)
    list(APPEND _headers ${CRG_PCH_ITK_HEADERS})
  endif()
  if(VTK::CommonDataModel IN_LIST _closure AND VTK::CommonMath IN_LIST _closure)
    list(APPEND _headers ${CRG_PCH_VTK_HEADERS})
  endif()
  if(GTest::gtest IN_LIST _closure OR GTest::GTest IN_LIST _closure)
    list(APPEND _headers ${CRG_PCH_GTEST_HEADERS})
  endif()
  # Qt last: its keyword macros (signals, slots, emit) stay out of the others.
  if(Qt5::Core IN_LIST _closure)
    list(APPEND _headers ${CRG_PCH_QTCORE_HEADERS})
    if(Qt5::Gui IN_LIST _closure)
      list(APPEND _headers ${CRG_PCH_QTGUI_HEADERS})
    endif()
    if(Qt5::Widgets IN_LIST _closure)
      list(APPEND _headers ${CRG_PCH_QTWIDGETS_HEADERS})
    endif()
    if(Qt5::Test IN_LIST _closure)
      list(APPEND _headers ${CRG_PCH_QTTEST_HEADERS})
    endif()
  endif()
  set(${out} ${_headers} PARENT_SCOPE)
endfunction()

# The number of C++ translation units <target> compiles (sources, or the
# batches of a unity build) into <out>.
function(_crg_translation_units target out)
  get_target_property(_sources ${target} SOURCES)
  list(FILTER _sources INCLUDE REGEX "\\.(cpp|cxx|cc)$")
  list(LENGTH _sources _count)
  get_target_property(_unity ${target} UNITY_BUILD)
  if(_unity AND CRG_UNITY_BATCH_SIZE GREATER 1)
    # Translation units of a unity build: its batches.
    math(EXPR _count "(${_count} + ${CRG_UNITY_BATCH_SIZE} - 1) / ${CRG_UNITY_BATCH_SIZE}")
  endif()
  set(${out} ${_count} PARENT_SCOPE)
endfunction()

function(_crg_pch_use_own target)
  _crg_pch_headers_for(${target} _headers)
  # C sources of the target get none; "$<ANGLE-R>" keeps the header's ">" out
  # of the generator expression.
  list(TRANSFORM _headers REPLACE "^<(.*)>$" "$<$<COMPILE_LANGUAGE:CXX>:<\\1$<ANGLE-R>>")
  target_precompile_headers(${target} PRIVATE ${_headers})
endfunction()


function(_crg_pch_collect_targets dir out)
  get_property(_targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  get_property(_subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(_sub IN LISTS _subdirs)
    _crg_pch_collect_targets("${_sub}" _more)
    list(APPEND _targets ${_more})
  endforeach()
  set(${out} ${_targets} PARENT_SCOPE)
endfunction()

# The group of test program <target> of kind <kind> ("test" or "qttest")
# for a shared precompiled header: into <key_out> the kind, whether it links
# ITK, its compile options and those of what it links, and its folder's and
# its links' compile definitions except Qt's module markers (QT_XML_LIB, ...);
# into <definitions_out> all those definitions. gcc uses a precompiled header
# only where each definition it was made with is there the same way, so a
# group's donor gets the definitions all its programs have.
function(_crg_pch_group_of target kind key_out definitions_out)
  _crg_pch_link_closure(${target} _closure)
  get_target_property(_dir ${target} SOURCE_DIR)
  get_property(_definitions DIRECTORY "${_dir}" PROPERTY COMPILE_DEFINITIONS)
  set(_options)
  foreach(_item IN LISTS _closure)
    if(_item STREQUAL target)
      continue()
    endif()
    get_target_property(_d ${_item} INTERFACE_COMPILE_DEFINITIONS)
    if(_d)
      list(APPEND _definitions ${_d})
    endif()
    get_target_property(_o ${_item} INTERFACE_COMPILE_OPTIONS)
    if(_o)
      list(APPEND _options ${_o})
    endif()
  endforeach()
  get_target_property(_own_options ${target} COMPILE_OPTIONS)
  if(_own_options)
    list(APPEND _options ${_own_options})
  endif()
  # Definitions that depend on the target they are evaluated for (a module
  # name, say) are the project's own; a donor would get its own value.
  list(FILTER _definitions EXCLUDE REGEX "TARGET_PROPERTY|TARGET_NAME")
  list(REMOVE_DUPLICATES _definitions)
  list(SORT _definitions)
  list(REMOVE_DUPLICATES _options)
  set(_itk OFF)
  if(CRGITKDependency IN_LIST _closure)
    set(_itk ON)
  endif()
  # QtTest's headers test QT_GUI_LIB, QT_WIDGETS_LIB and QT_NETWORK_LIB
  # (they add helpers for those modules), so those three separate groups.
  set(_keyed ${_definitions})
  list(FILTER _keyed EXCLUDE REGEX "^QT_[A-Z0-9]+_LIB$")
  foreach(_marker QT_GUI_LIB QT_WIDGETS_LIB QT_NETWORK_LIB)
    if(_marker IN_LIST _definitions)
      list(APPEND _keyed ${_marker})
    endif()
  endforeach()
  set(${key_out} "${kind}|${_itk}|${_keyed}|${_options}" PARENT_SCOPE)
  set(${definitions_out} ${_definitions} PARENT_SCOPE)
endfunction()

# Makes the donor of a group: an object library of the top-level folder with
# the group's flags and definitions and no definitions of its own.
function(_crg_pch_make_donor donor kind itk definitions options pic)
  set(_main CRGTestMain)
  if(kind STREQUAL "qttest")
    set(_main CRGQtTestMain)
  endif()
  add_library(${donor} OBJECT "${_CRG_BUILD_SPEED_DIR}/crgPrecompiledHeaderDonor.cpp")
  target_link_libraries(${donor} PRIVATE ${_main})
  target_compile_definitions(${donor} PRIVATE ${definitions})
  target_compile_options(${donor} PRIVATE ${options})
  set_target_properties(${donor} PROPERTIES CRG_PCH_ITK ${itk} POSITION_INDEPENDENT_CODE OFF)
  # Position-independent as executables are (-fPIE, not a library's -fPIC),
  # before the options of what they link (Qt's -fPIC comes last there too).
  if(pic AND CMAKE_CXX_COMPILE_OPTIONS_PIE)
    target_compile_options(${donor} BEFORE PRIVATE ${CMAKE_CXX_COMPILE_OPTIONS_PIE})
  endif()
  _crg_pch_use_own(${donor})
endfunction()

# A source with include folders, definitions or options of its own (set on
# the source) may not fit, or clash with, its target's precompiled header.
function(_crg_pch_skip_special_sources target)
  get_target_property(_dir ${target} SOURCE_DIR)
  get_target_property(_sources ${target} SOURCES)
  foreach(_source IN LISTS _sources)
    if(_source MATCHES "[$<>]")
      continue()
    endif()
    if(NOT IS_ABSOLUTE "${_source}")
      set(_source "${_dir}/${_source}")
    endif()
    foreach(_property INCLUDE_DIRECTORIES COMPILE_DEFINITIONS COMPILE_OPTIONS COMPILE_FLAGS)
      get_source_file_property(_value "${_source}" TARGET_DIRECTORY ${target} ${_property})
      if(_value)
        set_source_files_properties("${_source}" TARGET_DIRECTORY ${target}
          PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
        break()
      endif()
    endforeach()
  endforeach()
endfunction()

function(_crg_pch_apply)
  if(NOT CRG_PRECOMPILED_HEADERS)
    return()
  endif()
  _crg_pch_collect_targets("${CMAKE_SOURCE_DIR}" _targets)
  # The donors made below take their definitions from their programs only.
  set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" PROPERTY COMPILE_DEFINITIONS "")
  set(_groups)
  foreach(_target IN LISTS _targets)
    get_target_property(_type ${_target} TYPE)
    if(NOT _type MATCHES "^(EXECUTABLE|SHARED_LIBRARY|MODULE_LIBRARY|STATIC_LIBRARY|OBJECT_LIBRARY)$")
      continue()
    endif()
    get_target_property(_skip ${_target} CRG_NO_PCH)
    get_target_property(_own ${_target} PRECOMPILE_HEADERS)
    get_target_property(_reuse ${_target} PRECOMPILE_HEADERS_REUSE_FROM)
    if(_skip OR _own OR _reuse)
      continue()
    endif()
    # A target compiled like another (CRG_PCH_LIKE) goes with it.
    set(_like ${_target})
    get_target_property(_other ${_target} CRG_PCH_LIKE)
    if(_other)
      set(_like ${_other})
    endif()
    _crg_pch_skip_special_sources(${_target})
    get_target_property(_kind ${_like} CRG_PCH_KIND)
    if(_kind)
      _crg_pch_link_closure(${_like} _closure)
      if(_closure_OPAQUE)
        continue()
      endif()
      _crg_pch_group_of(${_like} ${_kind} _key _definitions)
      string(MD5 _group "${_key}")
      if(NOT _group IN_LIST _groups)
        list(APPEND _groups ${_group})
        set(_members_${_group})
        set(_definitions_${_group} ${_definitions})
        set(_kind_${_group} ${_kind})
        set(_like_${_group} ${_like})
      else()
        set(_common)
        foreach(_definition IN LISTS _definitions_${_group})
          if(_definition IN_LIST _definitions)
            list(APPEND _common ${_definition})
          endif()
        endforeach()
        set(_definitions_${_group} ${_common})
      endif()
      list(APPEND _members_${_group} ${_target})
      continue()
    endif()
    _crg_translation_units(${_target} _count)
    if(_count GREATER_EQUAL CRG_PCH_MIN_SOURCES)
      _crg_pch_use_own(${_target})
    endif()
  endforeach()
  # A group of one program gains nothing: its own compile would parse the
  # headers once either way. A donor is named after its group's settings, so
  # that a new group leaves the others' names (and their ccache entries) alone.
  foreach(_group IN LISTS _groups)
    list(LENGTH _members_${_group} _count)
    if(_count LESS 2)
      # Unless that program compiles several translation units (a folder's
      # merged test program): then it gets a precompiled header of its own.
      _crg_translation_units(${_members_${_group}} _units)
      if(_units GREATER_EQUAL CRG_PCH_MIN_TEST_UNITS)
        _crg_pch_use_own(${_members_${_group}})
      endif()
      continue()
    endif()
    string(SUBSTRING "${_group}" 0 8 _index)
    set(_like ${_like_${_group}})
    _crg_pch_link_closure(${_like} _closure)
    set(_itk OFF)
    if(CRGITKDependency IN_LIST _closure)
      set(_itk ON)
    endif()
    _crg_pch_group_of(${_like} ${_kind_${_group}} _key _unused)
    string(REGEX REPLACE "^[^|]*\\|[^|]*\\|[^|]*\\|" "" _options "${_key}")
    get_target_property(_pic ${_like} POSITION_INDEPENDENT_CODE)
    set(_donor CRG_${_kind_${_group}}_PCH_${_index})
    _crg_pch_make_donor(${_donor} ${_kind_${_group}} ${_itk} "${_definitions_${_group}}" "${_options}" "${_pic}")
    foreach(_member IN LISTS _members_${_group})
      target_precompile_headers(${_member} REUSE_FROM ${_donor})
    endforeach()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL _crg_pch_apply)

# Source properties belong to a folder: the sources kept apart are marked in
# the folder of every target.
function(_crg_unity_apply)
  get_property(_sources GLOBAL PROPERTY CRG_UNITY_APART_SOURCES)
  if(NOT CRG_UNITY_BUILD OR NOT _sources)
    return()
  endif()
  _crg_pch_collect_targets("${CMAKE_SOURCE_DIR}" _targets)
  set_source_files_properties(${_sources} TARGET_DIRECTORY ${_targets} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()
cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL _crg_unity_apply)
