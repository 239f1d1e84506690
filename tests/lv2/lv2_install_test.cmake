# make install and make uninstall of the LV2 bundle in a scratch home, and
# lv2apply rendering a file through the installed copy. Run with
# -DBUNDLE=<Trumblex44.vst3> -DLV2_BUNDLE=<Trumblex44.lv2> -DSCRIPTS=<folder of
# the install scripts> -DHOME=<scratch> -DLV2APPLY=<lv2apply> -DSOX=<sox>.
file(REMOVE_RECURSE "${HOME}")
file(MAKE_DIRECTORY "${HOME}/.lv2/Other.lv2")
file(WRITE "${HOME}/.lv2/Other.lv2/manifest.ttl" "# another plug-in\n")
set(ENV{HOME} "${HOME}")

function(run script)
  execute_process(COMMAND ${CMAKE_COMMAND} -DBUNDLE=${BUNDLE} -DLV2_BUNDLE=${LV2_BUNDLE} -P ${SCRIPTS}/${script}
                  RESULT_VARIABLE status OUTPUT_QUIET)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${script} failed: ${status}")
  endif()
endfunction()

set(installed "${HOME}/.lv2/Trumblex44.lv2")
run(install_plugin.cmake)
file(WRITE "${installed}/stale.ttl" "left from an older install\n")
run(install_plugin.cmake) # a second install replaces the first
if(EXISTS "${installed}/stale.ttl")
  message(FATAL_ERROR "the second install kept the first one's files")
endif()
file(GLOB built RELATIVE "${LV2_BUNDLE}" "${LV2_BUNDLE}/*")
file(GLOB copied RELATIVE "${installed}" "${installed}/*")
if(NOT built OR NOT built STREQUAL copied)
  message(FATAL_ERROR "installed bundle holds '${copied}', built one '${built}'")
endif()
foreach(f ${built})
  file(SHA256 "${LV2_BUNDLE}/${f}" a)
  file(SHA256 "${installed}/${f}" b)
  if(NOT a STREQUAL b)
    message(FATAL_ERROR "${f} differs from the built one")
  endif()
endforeach()

# A host finds and runs the installed copy.
if(LV2APPLY AND SOX)
  set(ENV{LV2_PATH} "${HOME}/.lv2")
  execute_process(COMMAND ${SOX} -n -r 48000 -c 2 -b 32 -e float "${HOME}/in.wav" synth 0.5 sine 220 vol 0.5
                  RESULT_VARIABLE status)
  execute_process(COMMAND ${LV2APPLY} -i "${HOME}/in.wav" -o "${HOME}/out.wav" -c model 3
                          https://trumblex44.invalid/lv2/plugin
                  RESULT_VARIABLE status ERROR_VARIABLE err)
  if(NOT status EQUAL 0 OR NOT EXISTS "${HOME}/out.wav")
    message(FATAL_ERROR "lv2apply failed (${status}): ${err}")
  endif()
  execute_process(COMMAND ${SOX} --i -s "${HOME}/out.wav" OUTPUT_VARIABLE frames OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT frames EQUAL 24000)
    message(FATAL_ERROR "lv2apply wrote ${frames} frames, not 24000")
  endif()
endif()

run(uninstall_plugin.cmake)
if(EXISTS "${installed}")
  message(FATAL_ERROR "uninstall left the LV2 bundle behind")
endif()
if(NOT EXISTS "${HOME}/.lv2/Other.lv2/manifest.ttl")
  message(FATAL_ERROR "uninstall removed another plug-in")
endif()
run(uninstall_plugin.cmake) # nothing to remove is no error
file(REMOVE_RECURSE "${HOME}")
