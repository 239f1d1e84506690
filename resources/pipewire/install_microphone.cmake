# Installs the microphone chain's config and systemd user unit (and the
# trumblex44-mic command, with -DCOMMAND_PROGRAM=<built program>), enabling nothing:
# README says how to switch it on. Run with -DCONFIG=<the config>
# -DUNIT=<the unit template>.
include(${CMAKE_CURRENT_LIST_DIR}/microphone_paths.cmake)
foreach(file CONFIG UNIT)
  if(NOT EXISTS "${${file}}")
    message(FATAL_ERROR "no ${file} at '${${file}}'")
  endif()
endforeach()

configure_file("${CONFIG}" "${microphone_config}" COPYONLY)
set(TRUMBLEX44_MICROPHONE_CONFIG "${microphone_config}")
configure_file("${UNIT}" "${microphone_unit}" @ONLY)
message(STATUS "Installed ${microphone_config} and ${microphone_unit}")
if(COMMAND_PROGRAM AND EXISTS "${COMMAND_PROGRAM}")
  file(MAKE_DIRECTORY "$ENV{HOME}/.local/bin")
  file(COPY_FILE "${COMMAND_PROGRAM}" "${microphone_command}")
  file(CHMOD "${microphone_command}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
       WORLD_READ WORLD_EXECUTE)
  message(STATUS "Installed ${microphone_command}")
endif()

# A running chain picks up the new plug-in and config.
microphone_systemctl(daemon-reload)
microphone_systemctl(try-restart ${microphone_unit_name})
if(EXISTS "${microphone_old_dropin}")
  message(WARNING "${microphone_old_dropin} makes the sound server itself load the chain: remove it "
                  "(make uninstall does) and use ${microphone_unit_name} instead")
endif()
