# make install and make uninstall in a scratch home: the VST 2 entry is a copy
# of the library that outlives the VST 3 bundle, and uninstall removes both and
# nothing else. Run with -DBUNDLE=... -DSCRIPTS=<folder of the install scripts> -DHOME=<scratch>.
file(REMOVE_RECURSE "${HOME}")
file(MAKE_DIRECTORY "${HOME}/.vst" "${HOME}/.vst3")
file(WRITE "${HOME}/.vst/Other.so" "another plug-in")
set(ENV{HOME} "${HOME}")

# Runs a script; its standard output lands in `said`.
function(run script)
  execute_process(COMMAND ${CMAKE_COMMAND} -DBUNDLE=${BUNDLE} -P ${SCRIPTS}/${script}
                  RESULT_VARIABLE status OUTPUT_VARIABLE output)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${script} failed: ${status}")
  endif()
  set(said "${output}" PARENT_SCOPE)
endfunction()

function(expect_said text)
  string(FIND "${said}" "${text}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "expected \"${text}\" in:\n${said}")
  endif()
endfunction()

set(library "${BUNDLE}/Contents/x86_64-linux/Trumblex44.so")
set(vst3 "${HOME}/.vst3/Trumblex44.vst3")
set(vst2 "${HOME}/.vst/Trumblex44.so")

run(install_plugin.cmake)
run(install_plugin.cmake) # a second install replaces the first
if(NOT EXISTS "${vst3}/Contents/x86_64-linux/Trumblex44.so")
  message(FATAL_ERROR "no bundle in ~/.vst3")
endif()
if(IS_SYMLINK "${vst2}" OR NOT EXISTS "${vst2}")
  message(FATAL_ERROR "~/.vst/Trumblex44.so is not a file of its own")
endif()
file(SHA256 "${library}" built)
file(SHA256 "${vst2}" copied)
if(NOT built STREQUAL copied)
  message(FATAL_ERROR "~/.vst/Trumblex44.so differs from the built library")
endif()

# Removing the VST 3 bundle by hand leaves the VST 2 entry whole.
file(REMOVE_RECURSE "${vst3}")
if(NOT EXISTS "${vst2}")
  message(FATAL_ERROR "the VST 2 entry went with the bundle")
endif()
file(SHA256 "${vst2}" still)
if(NOT built STREQUAL still)
  message(FATAL_ERROR "the VST 2 entry broke with the bundle")
endif()

run(install_plugin.cmake)
run(uninstall_plugin.cmake)
if(EXISTS "${vst3}" OR EXISTS "${vst2}" OR IS_SYMLINK "${vst2}")
  message(FATAL_ERROR "uninstall left the plug-in behind")
endif()
if(NOT EXISTS "${HOME}/.vst/Other.so")
  message(FATAL_ERROR "uninstall removed another plug-in")
endif()
expect_said("Removed ${vst3}\n")
expect_said("Removed ${vst2}\n")

# Nothing to remove is no error, and it says so rather than "Removed".
run(uninstall_plugin.cmake)
expect_said("Nothing to remove")
string(FIND "${said}" "Removed" at)
if(NOT at EQUAL -1)
  message(FATAL_ERROR "uninstall of nothing said: ${said}")
endif()

# Only what is there is named as removed.
run(install_plugin.cmake)
file(REMOVE_RECURSE "${vst3}")
run(uninstall_plugin.cmake)
expect_said("Removed ${vst2}\n")
string(FIND "${said}" "Removed ${vst3}" at)
if(NOT at EQUAL -1)
  message(FATAL_ERROR "uninstall named a bundle that was not there: ${said}")
endif()
file(REMOVE_RECURSE "${HOME}")
