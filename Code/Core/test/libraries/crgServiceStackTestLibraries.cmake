# Two small shared libraries for the provider-stack tests: the host defines the
# process-wide instance of a test stack, the user (loaded at run time, like an
# algorithm library) uses the same stack type. Included from Code/Core.
set(_dir ${CMAKE_CURRENT_SOURCE_DIR}/test/libraries)

add_library(crgTestServiceStackHost SHARED ${_dir}/crgTestServiceStackHost.cpp)
target_include_directories(crgTestServiceStackHost PUBLIC ${_dir})
target_link_libraries(crgTestServiceStackHost PUBLIC CRGCore)

add_library(crgTestServiceStackUser MODULE ${_dir}/crgTestServiceStackUser.cpp)
target_link_libraries(crgTestServiceStackUser PRIVATE crgTestServiceStackHost)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # Without unique symbols a template static would be duplicated per library;
  # the single definition in the host must not rely on them.
  target_compile_options(crgTestServiceStackUser PRIVATE -fno-gnu-unique)
endif()

if(TARGET crgServiceStackTest)
  add_dependencies(crgServiceStackTest crgTestServiceStackUser)
  target_link_libraries(crgServiceStackTest PRIVATE crgTestServiceStackHost ${CMAKE_DL_LIBS})
  target_compile_definitions(crgServiceStackTest PRIVATE
    CRG_TEST_SERVICE_STACK_USER_LIBRARY="$<TARGET_FILE:crgTestServiceStackUser>")
endif()
