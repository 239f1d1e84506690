# trumblex44-mic set refuses what trumblex44-render --set refuses, with the
# same message (its own command named in it), exit status 2, and before it
# looks for a sound server. Run with -DRENDER=<trumblex44-render>
# -DMIC=<trumblex44-mic> -DSOX=<sox> -DSCRATCH=<folder>.
file(REMOVE_RECURSE "${SCRATCH}")
file(MAKE_DIRECTORY "${SCRATCH}")
execute_process(COMMAND ${SOX} -n -r 48000 -c 2 "${SCRATCH}/in.wav" synth 0.1 sine 440 RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "sox failed")
endif()
# No server to find: a message about one would mean the check came too late.
set(ENV{XDG_RUNTIME_DIR} "${SCRATCH}")
set(ENV{PIPEWIRE_REMOTE} "nothing-here")

set(cases "Mix=2" "Intensity=-21" "Res N=0" "Res N=3 ms" "Frequency=1e3" "Volume=loud" "Model=1.5" "Model=5"
          "res w=2000" "Mix" "=1")
foreach(setting IN LISTS cases)
  execute_process(COMMAND ${RENDER} "${SCRATCH}/in.wav" "${SCRATCH}/out.wav" --set "${setting}"
                  RESULT_VARIABLE render_status ERROR_VARIABLE render_said OUTPUT_QUIET)
  execute_process(COMMAND ${MIC} set "${setting}" RESULT_VARIABLE mic_status ERROR_VARIABLE mic_said OUTPUT_QUIET)
  string(REPLACE "trumblex44-render: " "" render_said "${render_said}")
  string(REPLACE "--set " "set " render_said "${render_said}")
  string(REPLACE " (see --help)" "" render_said "${render_said}")
  string(REPLACE "trumblex44-mic: " "" mic_said "${mic_said}")
  if(NOT render_status EQUAL 2 OR NOT mic_status EQUAL 2 OR NOT render_said STREQUAL mic_said)
    message(FATAL_ERROR "'${setting}': render (${render_status}) said '${render_said}', mic (${mic_status}) '${mic_said}'")
  endif()
  message(STATUS "${setting}: ${mic_said}")
endforeach()

# The chain has no Preset or Save: an unknown name lists its own controls.
execute_process(COMMAND ${MIC} set Preset=2 RESULT_VARIABLE status ERROR_VARIABLE said)
if(NOT status EQUAL 2 OR NOT said MATCHES "unknown parameter \"Preset\"; the parameters are \"Mix\", \"Intensity\", \"Volume\", \"Res N\", \"Res W\", \"Frequency\", \"Model\"\n$")
  message(FATAL_ERROR "set Preset=2 (${status}): ${said}")
endif()
# Good settings get as far as the server, which is not there.
execute_process(COMMAND ${MIC} set Model=3 "Res N=75" RESULT_VARIABLE status ERROR_VARIABLE said)
if(NOT status EQUAL 2 OR NOT said MATCHES "PipeWire")
  message(FATAL_ERROR "set without a server (${status}): ${said}")
endif()
file(REMOVE_RECURSE "${SCRATCH}")
