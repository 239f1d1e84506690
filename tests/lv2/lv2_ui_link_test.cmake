# The UI binary carries the editor, never the DSP: none of the engine's or the
# modules' code may be linked into it. Run with -DNM=<nm> -DUI=<Trumblex44_ui.so>.
execute_process(COMMAND ${NM} -C ${UI} OUTPUT_VARIABLE out RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR out STREQUAL "")
  message(FATAL_ERROR "nm could not read ${UI}")
endif()
string(REGEX MATCHALL "[^\n]*(CEnvEst|CSigGen|CModulator|CFader|gainMatrix_|engine_create|engine_process|chain_runner|CAcu)[^\n]*" dsp "${out}")
if(dsp)
  list(LENGTH dsp count)
  list(SUBLIST dsp 0 10 shown)
  string(REPLACE ";" "\n" shown "${shown}")
  message(FATAL_ERROR "${count} DSP or engine symbols in the UI binary, among them:\n${shown}")
endif()
