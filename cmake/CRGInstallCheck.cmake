# cmake -DBUILD_DIR=<build tree> -DPREFIX=<folder> -DCOMMAND=<command;args...>
#       [-DENVIRONMENT=<NAME=value;...>] -P CRGInstallCheck.cmake
#
# Installs the build tree into a fresh PREFIX (as "cmake --install" does for
# users) and runs COMMAND there, "@PREFIX@" in its arguments replaced by the
# prefix. Fails when the installation or the command fails. Tests of the
# install tree use it.
cmake_minimum_required(VERSION 3.22)
if(NOT BUILD_DIR OR NOT PREFIX OR NOT COMMAND)
  message(FATAL_ERROR "CRGInstallCheck: BUILD_DIR, PREFIX and COMMAND are needed")
endif()
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
  RESULT_VARIABLE _result OUTPUT_VARIABLE _output ERROR_VARIABLE _output)
if(NOT _result EQUAL 0)
  message(FATAL_ERROR "installation into ${PREFIX} failed:\n${_output}")
endif()
string(REPLACE "@PREFIX@" "${PREFIX}" _command "${COMMAND}")
set(_environment)
if(ENVIRONMENT)
  set(_environment "${CMAKE_COMMAND}" -E env ${ENVIRONMENT})
endif()
execute_process(COMMAND ${_environment} ${_command} RESULT_VARIABLE _result)
if(NOT _result EQUAL 0)
  message(FATAL_ERROR "${_command} failed in the install tree (${_result})")
endif()
