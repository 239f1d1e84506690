# A built binary read with a binutils tool, failing on any line of its output
# that matches a pattern: code that must not be in the binary.
# Run with -DTOOL=<nm, objdump...> "-DARGS=<options>" "-DFILES=<binary;...>"
# -DPATTERN=<regex> "-DWHAT=<what a matching line is>".
foreach(file ${FILES})
  execute_process(COMMAND ${TOOL} ${ARGS} ${file} OUTPUT_VARIABLE out RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR out STREQUAL "")
    message(FATAL_ERROR "${TOOL} could not read ${file}")
  endif()
  string(REGEX MATCHALL "[^\n]*(${PATTERN})[^\n]*" found "${out}")
  if(found)
    list(LENGTH found count)
    list(SUBLIST found 0 10 shown)
    string(REPLACE ";" "\n" shown "${shown}")
    message(FATAL_ERROR "${count} ${WHAT} in ${file}, among them:\n${shown}")
  endif()
endforeach()
