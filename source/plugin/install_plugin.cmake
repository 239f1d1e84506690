# Copies the bundle to ~/.vst3/ and its library to ~/.vst/. The VST 2 entry is
# a copy, not a link into the bundle, so removing one leaves the other working.
# With -DLV2_BUNDLE=<path to Trumblex44.lv2>, that bundle goes to ~/.lv2/.
# Run with -DBUNDLE=<path to Trumblex44.vst3>.
if(NOT BUNDLE OR NOT IS_DIRECTORY "${BUNDLE}")
  message(FATAL_ERROR "no bundle at '${BUNDLE}'")
endif()
get_filename_component(name "${BUNDLE}" NAME)
get_filename_component(stem "${BUNDLE}" NAME_WE)
set(vst3_dir "$ENV{HOME}/.vst3")
set(vst2_dir "$ENV{HOME}/.vst")
file(MAKE_DIRECTORY "${vst3_dir}" "${vst2_dir}")
file(REMOVE_RECURSE "${vst3_dir}/${name}")
file(COPY "${BUNDLE}" DESTINATION "${vst3_dir}")
file(REMOVE "${vst2_dir}/${stem}.so")
file(COPY "${BUNDLE}/Contents/x86_64-linux/${stem}.so" DESTINATION "${vst2_dir}")
message(STATUS "Installed ${vst3_dir}/${name} and ${vst2_dir}/${stem}.so")

if(LV2_BUNDLE)
  if(NOT IS_DIRECTORY "${LV2_BUNDLE}")
    message(FATAL_ERROR "no LV2 bundle at '${LV2_BUNDLE}'")
  endif()
  get_filename_component(lv2_name "${LV2_BUNDLE}" NAME)
  set(lv2_dir "$ENV{HOME}/.lv2")
  file(MAKE_DIRECTORY "${lv2_dir}")
  file(REMOVE_RECURSE "${lv2_dir}/${lv2_name}")
  file(COPY "${LV2_BUNDLE}" DESTINATION "${lv2_dir}")
  message(STATUS "Installed ${lv2_dir}/${lv2_name}")
endif()
