# make install / make uninstall of the microphone chain in a scratch home: the
# config where only its own process reads it (never in the sound server's
# pipewire.conf.d/), a unit systemd accepts that runs it, the command, and an
# uninstall that removes them all and the drop-in of the earlier way, with no
# user manager to talk to. Run with -DSCRIPTS=<resources/pipewire>
# -DHOME=<scratch> -DMIC=<built trumblex44-mic> -DANALYZE=<systemd-analyze or empty>.
file(REMOVE_RECURSE "${HOME}")
set(ENV{HOME} "${HOME}")
unset(ENV{XDG_CONFIG_HOME})
set(ENV{DBUS_SESSION_BUS_ADDRESS} "disabled:")
file(WRITE "${HOME}/.config/systemd/user/other.service" "[Service]\nExecStart=/bin/true\n")
set(old_dropin "${HOME}/.config/pipewire/pipewire.conf.d/trumblex44-microphone.conf")
file(WRITE "${old_dropin}" "# the earlier way\n")

function(run script)
  execute_process(COMMAND ${CMAKE_COMMAND} -DCONFIG=${SCRIPTS}/trumblex44-microphone.conf
                          -DUNIT=${SCRIPTS}/trumblex44-microphone.service.in -DCOMMAND_PROGRAM=${MIC}
                          -P ${SCRIPTS}/${script}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${script} failed (${status}): ${out}${err}")
  endif()
  set(said "${out}${err}" PARENT_SCOPE)
endfunction()

set(config "${HOME}/.config/trumblex44/trumblex44-microphone.conf")
set(unit "${HOME}/.config/systemd/user/trumblex44-microphone.service")
set(command "${HOME}/.local/bin/trumblex44-mic")
run(install_microphone.cmake)
string(REGEX REPLACE "[ \n]+" " " said "${said}") # cmake wraps its warnings
if(NOT said MATCHES "pipewire.conf.d/trumblex44-microphone.conf makes the sound server itself load")
  message(FATAL_ERROR "install did not warn of the earlier drop-in: ${said}")
endif()
run(install_microphone.cmake) # a second install replaces the first
file(SHA256 "${SCRIPTS}/trumblex44-microphone.conf" a)
file(SHA256 "${config}" b)
if(NOT a STREQUAL b)
  message(FATAL_ERROR "the installed config differs from the repository's")
endif()
file(STRINGS "${unit}" exec REGEX "^ExecStart=")
if(NOT exec STREQUAL "ExecStart=/usr/bin/pipewire -c \"${config}\"")
  message(FATAL_ERROR "the unit runs '${exec}'")
endif()
file(STRINGS "${unit}" unfilled REGEX "@")
if(unfilled)
  message(FATAL_ERROR "the unit keeps a placeholder: ${unfilled}")
endif()
execute_process(COMMAND "${command}" --version RESULT_VARIABLE status OUTPUT_VARIABLE version)
if(NOT status EQUAL 0 OR NOT version MATCHES "^trumblex44-mic [0-9]+\\.[0-9]+\\.[0-9]+\n")
  message(FATAL_ERROR "the installed command answered ${status}: ${version}")
endif()
if(ANALYZE)
  # The sound server's own units stand beside it, as in the user's session.
  set(ENV{SYSTEMD_UNIT_PATH} "${HOME}/.config/systemd/user:/usr/lib/systemd/user:")
  execute_process(COMMAND ${ANALYZE} verify "${unit}" RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  unset(ENV{SYSTEMD_UNIT_PATH})
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "systemd-analyze verify refused the unit: ${out}${err}")
  endif()
endif()

run(uninstall_microphone.cmake)
foreach(gone "${config}" "${unit}" "${command}" "${old_dropin}" "${HOME}/.config/trumblex44")
  if(EXISTS "${gone}")
    message(FATAL_ERROR "uninstall left ${gone}")
  endif()
endforeach()
if(NOT EXISTS "${HOME}/.config/systemd/user/other.service")
  message(FATAL_ERROR "uninstall removed another unit")
endif()
run(uninstall_microphone.cmake) # nothing to remove is no error
file(REMOVE_RECURSE "${HOME}")
