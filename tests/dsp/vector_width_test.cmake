# No instruction of the built libraries works on 512-bit registers: on some
# processors they lower the clock of the whole core, the host's threads with
# it. The AVX-512 pass takes only the level's 32 registers at 128 bits.
# Run with -DOBJDUMP=<objdump> -DLIBS=<library;...>.
foreach(lib ${LIBS})
  execute_process(COMMAND ${OBJDUMP} -d --no-show-raw-insn ${lib} OUTPUT_VARIABLE out RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR out STREQUAL "")
    message(FATAL_ERROR "objdump could not read ${lib}")
  endif()
  string(REGEX MATCHALL "[^\n]*%zmm[^\n]*" wide "${out}")
  if(wide)
    list(LENGTH wide count)
    list(SUBLIST wide 0 5 shown)
    string(REPLACE ";" "\n" shown "${shown}")
    message(FATAL_ERROR "${count} instructions on 512-bit registers in ${lib}, among them:\n${shown}")
  endif()
endforeach()
