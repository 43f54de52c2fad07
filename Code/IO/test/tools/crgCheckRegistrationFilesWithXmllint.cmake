# Writes the sample registrations into a fresh directory and has xmllint
# check that every registration file is well-formed XML.
# -DWRITER=<sample writer program> -DDIRECTORY=<directory>
file(REMOVE_RECURSE "${DIRECTORY}")
file(MAKE_DIRECTORY "${DIRECTORY}")
execute_process(COMMAND "${WRITER}" "${DIRECTORY}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "writing the sample registrations failed: ${result}")
endif()
file(GLOB files "${DIRECTORY}/*.crgr" "${DIRECTORY}/*.crgr.xml")
list(LENGTH files count)
if(count LESS 3)
  message(FATAL_ERROR "expected 3 registration files, found ${count}")
endif()
execute_process(COMMAND xmllint --noout ${files} RESULT_VARIABLE result ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "xmllint refused a registration file: ${errors}")
endif()
file(REMOVE_RECURSE "${DIRECTORY}")
