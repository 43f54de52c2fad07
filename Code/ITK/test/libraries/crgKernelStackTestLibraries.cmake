# A library that fills the process-wide kernel stacks and is then unloaded,
# built as the algorithm libraries are: hidden visibility, only its entry point
# exported, no unique symbols (so that dlclose really unmaps it). Included from
# Code/ITK.
set(_dir ${CMAKE_CURRENT_SOURCE_DIR}/test/libraries)

add_library(crgKernelStackTestLibrary MODULE ${_dir}/crgKernelStackTestLibrary.cpp)
target_link_libraries(crgKernelStackTestLibrary PRIVATE CRGITK)
set_target_properties(crgKernelStackTestLibrary PROPERTIES
  CXX_VISIBILITY_PRESET hidden
  VISIBILITY_INLINES_HIDDEN ON)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(crgKernelStackTestLibrary PRIVATE -fno-gnu-unique)
endif()
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  target_link_options(crgKernelStackTestLibrary PRIVATE
    "LINKER:--version-script=${_dir}/crgKernelStackTestLibrary.map")
  set_property(TARGET crgKernelStackTestLibrary APPEND PROPERTY LINK_DEPENDS "${_dir}/crgKernelStackTestLibrary.map")
endif()

if(TARGET crgKernelStackUnloadTest)
  add_dependencies(crgKernelStackUnloadTest crgKernelStackTestLibrary)
  target_link_libraries(crgKernelStackUnloadTest PRIVATE ${CMAKE_DL_LIBS})
  target_compile_definitions(crgKernelStackUnloadTest PRIVATE
    CRG_KERNEL_STACK_TEST_LIBRARY="$<TARGET_FILE:crgKernelStackTestLibrary>")
endif()
