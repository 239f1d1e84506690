# Removes what install_plugin.cmake put in ~/.vst3/ and ~/.vst/, nothing else.
# Run with -DBUNDLE=<path to Trumblex44.vst3> (only its name is used).
get_filename_component(name "${BUNDLE}" NAME)
get_filename_component(stem "${BUNDLE}" NAME_WE)
if(NOT name OR NOT stem)
  message(FATAL_ERROR "no bundle name in '${BUNDLE}'")
endif()
set(vst3_entry "$ENV{HOME}/.vst3/${name}")
set(vst2_entry "$ENV{HOME}/.vst/${stem}.so")
file(REMOVE_RECURSE "${vst3_entry}")
file(REMOVE "${vst2_entry}")
message(STATUS "Removed ${vst3_entry} and ${vst2_entry}")
