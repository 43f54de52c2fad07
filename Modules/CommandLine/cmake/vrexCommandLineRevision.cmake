# Writes the revision header of the command-line parser (commit hash and branch
# or tag of the built source tree). Run at every build; the header is rewritten
# only when the revision changed, so nothing recompiles otherwise.
# Inputs: SOURCE_DIR (the source tree), OUTPUT (the header to write).
set(_hash "0000000000000000000000000000000000000000")
set(_name "unknown")

find_program(_git git)
if(_git)
  execute_process(COMMAND "${_git}" rev-parse HEAD
    WORKING_DIRECTORY "${SOURCE_DIR}" RESULT_VARIABLE _rc OUTPUT_VARIABLE _out
    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(_rc EQUAL 0 AND _out MATCHES "^[0-9a-f]+$")
    set(_hash "${_out}")
  endif()
  execute_process(COMMAND "${_git}" symbolic-ref --short -q HEAD
    WORKING_DIRECTORY "${SOURCE_DIR}" RESULT_VARIABLE _rc OUTPUT_VARIABLE _out
    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(_rc EQUAL 0 AND NOT _out STREQUAL "")
    set(_name "${_out}")
  else()
    execute_process(COMMAND "${_git}" describe --tags --exact-match
      WORKING_DIRECTORY "${SOURCE_DIR}" RESULT_VARIABLE _rc OUTPUT_VARIABLE _out
      OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(_rc EQUAL 0 AND NOT _out STREQUAL "")
      set(_name "${_out}")
    endif()
  endif()
endif()

string(REPLACE "\\" "\\\\" _name "${_name}")
string(REPLACE "\"" "\\\"" _name "${_name}")
set(_content "#ifndef VREX_COMMAND_LINE_REVISION_H
#define VREX_COMMAND_LINE_REVISION_H
#define VREX_COMMAND_LINE_REVISION_HASH \"${_hash}\"
#define VREX_COMMAND_LINE_REVISION_NAME \"${_name}\"
#endif
")
set(_existing "")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" _existing)
endif()
if(NOT _existing STREQUAL _content)
  file(WRITE "${OUTPUT}" "${_content}")
endif()
