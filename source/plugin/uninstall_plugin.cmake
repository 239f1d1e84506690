# Removes what install_plugin.cmake put in ~/.vst3/, ~/.vst/, ~/.lv2/ and
# ~/.local/bin/, nothing else, and says what it removed. Run with
# -DBUNDLE=<path to Trumblex44.vst3>, -DLV2_BUNDLE=<path to Trumblex44.lv2> and
# -DPROGRAMS=<folder>,<name>,<name>... (only the names are used).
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

if(PROGRAMS)
  string(REPLACE "," ";" programs "${PROGRAMS}")
  list(POP_FRONT programs folder)
  foreach(program IN LISTS programs)
    list(APPEND entries "$ENV{HOME}/.local/bin/${program}")
  endforeach()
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
