# Removes what install_plugin.cmake put in ~/.vst3/, ~/.vst/ and ~/.lv2/, nothing else.
# Run with -DBUNDLE=<path to Trumblex44.vst3> and -DLV2_BUNDLE=<path to
# Trumblex44.lv2> (only their names are used).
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

if(LV2_BUNDLE)
  get_filename_component(lv2_name "${LV2_BUNDLE}" NAME)
  if(lv2_name)
    file(REMOVE_RECURSE "$ENV{HOME}/.lv2/${lv2_name}")
    message(STATUS "Removed $ENV{HOME}/.lv2/${lv2_name}")
  endif()
endif()
