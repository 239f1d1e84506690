# Where make install puts the microphone chain for the user: the config in a
# folder of our own (the sound server reads only its own pipewire.conf.d/),
# the unit where the user's systemd looks, the command on the user's PATH.
if(DEFINED ENV{XDG_CONFIG_HOME} AND NOT "$ENV{XDG_CONFIG_HOME}" STREQUAL "")
  set(config_home "$ENV{XDG_CONFIG_HOME}")
else()
  set(config_home "$ENV{HOME}/.config")
endif()
set(microphone_unit_name trumblex44-microphone.service)
set(microphone_config "${config_home}/trumblex44/trumblex44-microphone.conf")
set(microphone_unit "${config_home}/systemd/user/${microphone_unit_name}")
set(microphone_command "$ENV{HOME}/.local/bin/trumblex44-mic")
# The earlier way: a drop-in the sound server itself loaded.
set(microphone_old_dropin "${config_home}/pipewire/pipewire.conf.d/trumblex44-microphone.conf")

# systemctl --user, where a user manager answers; a machine without systemd
# or without a user bus (a container, a build server) is no error.
function(microphone_systemctl)
  find_program(systemctl systemctl)
  if(systemctl)
    execute_process(COMMAND ${systemctl} --user ${ARGN} RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
  endif()
endfunction()
