# Removes what install_plugin.cmake put in ~/.vst3/, ~/.vst/ and ~/.lv2/,
# nothing else, and says what it removed. Run with -DBUNDLE=<path to
# Trumblex44.vst3> and -DLV2_BUNDLE=<path to Trumblex44.lv2> (only their names
# are used).
get_filename_component(name "${BUNDLE}" NAME)
get_filename_component(stem "${BUNDLE}" NAME_WE)
if(NOT name OR NOT stem)
  message(FATAL_ERROR "no bundle name in '${BUNDLE}'")
endif()
# Every entry an install makes; a new one is one more line here.
set(entries
  "$ENV{HOME}/.vst3/${name}"
  "$ENV{HOME}/.vst/${stem}.so")
if(LV2_BUNDLE)
  get_filename_component(lv2_name "${LV2_BUNDLE}" NAME)
  if(lv2_name)
    list(APPEND entries "$ENV{HOME}/.lv2/${lv2_name}")
  endif()
endif()

set(removed 0)
foreach(entry IN LISTS entries)
  if(EXISTS "${entry}" OR IS_SYMLINK "${entry}")
    file(REMOVE_RECURSE "${entry}")
    message(STATUS "Removed ${entry}")
    math(EXPR removed "${removed} + 1")
  endif()
endforeach()
if(removed EQUAL 0)
  list(JOIN entries ", " looked)
  message(STATUS "Nothing to remove; not installed: ${looked}")
endif()
