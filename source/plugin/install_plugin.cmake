# Copies the bundle to ~/.vst3/ and its library to ~/.vst/. The VST 2 entry is
# a copy, not a link into the bundle, so removing one leaves the other working.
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
