# trumblex44-mic set refuses what trumblex44-render --set refuses, with the
# same message (its own command named in it), exit status 2, and before it
# looks for a sound server. Without the LV2 plug-in on LV2_PATH, or with a
# broken description of it, every command says so in one line, and --help
# and --version still answer. Run with -DRENDER=<trumblex44-render>
# -DMIC=<trumblex44-mic> -DLV2_BUNDLE=<built LV2 bundle> -DSOX=<sox>
# -DSCRATCH=<folder>.
file(REMOVE_RECURSE "${SCRATCH}")
file(MAKE_DIRECTORY "${SCRATCH}/lv2" "${SCRATCH}/empty")
# Only the built bundle: nothing installed on the machine can stand in.
file(CREATE_LINK "${LV2_BUNDLE}" "${SCRATCH}/lv2/Trumblex44.lv2" SYMBOLIC)
set(ENV{LV2_PATH} "${SCRATCH}/lv2")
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
  # The LV2 face gives Res N and Res W no unit, the VST face "ms": both are
  # positions on a scale that each model maps onto its own times.
  string(REGEX REPLACE "^(Res [NW] = .*) ms\n$" "\\1\n" render_said "${render_said}")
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

# No plug-in, or a description of it without Mix's maximum: the one line
# says what is wrong, before any server is looked for.
file(MAKE_DIRECTORY "${SCRATCH}/broken/Trumblex44.lv2")
file(GLOB ttls "${LV2_BUNDLE}/*.ttl")
file(COPY ${ttls} DESTINATION "${SCRATCH}/broken/Trumblex44.lv2")
file(READ "${LV2_BUNDLE}/trumblex44.ttl" ttl)
string(REPLACE "lv2:maximum 1.0 ;" "" broken "${ttl}")
if(broken STREQUAL ttl)
  message(FATAL_ERROR "the fixture found no maximum of 1.0 to drop from trumblex44.ttl")
endif()
file(WRITE "${SCRATCH}/broken/Trumblex44.lv2/trumblex44.ttl" "${broken}")
set(not_found "the LV2 plug-in https://trumblex44.invalid/lv2/plugin was not found on LV2_PATH \\(${SCRATCH}/empty\\)")
set(no_range "the LV2 plug-in's control port \"mix\" lacks a name or a range")
foreach(case "empty;${not_found}" "broken;${no_range}")
  list(GET case 0 folder)
  list(GET case 1 expected)
  set(ENV{LV2_PATH} "${SCRATCH}/${folder}")
  foreach(command "set;Mix=1" "get" "get;Model" "status" "on" "off")
    execute_process(COMMAND ${MIC} ${command} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE said)
    if(NOT status EQUAL 2 OR NOT out STREQUAL "" OR NOT said MATCHES "^trumblex44-mic: ${expected}\n$")
      message(FATAL_ERROR "${command} with LV2_PATH at ${folder} (${status}): '${out}' '${said}'")
    endif()
  endforeach()
  execute_process(COMMAND ${MIC} --help RESULT_VARIABLE status OUTPUT_VARIABLE out)
  if(NOT status EQUAL 0 OR NOT out MATCHES "\n  none: ${expected}\n")
    message(FATAL_ERROR "--help with LV2_PATH at ${folder} (${status}): ${out}")
  endif()
  execute_process(COMMAND ${MIC} --version RESULT_VARIABLE status OUTPUT_VARIABLE out)
  if(NOT status EQUAL 0 OR NOT out MATCHES "^trumblex44-mic [0-9]")
    message(FATAL_ERROR "--version with LV2_PATH at ${folder} (${status}): ${out}")
  endif()
  message(STATUS "LV2_PATH at ${folder}: ${said}")
endforeach()
file(REMOVE_RECURSE "${SCRATCH}")
