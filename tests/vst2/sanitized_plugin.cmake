# An executable with the whole plug-in compiled in under a sanitizer: the VST 2
# entry, the wrapper, processor, controller, engine and SDK, and with
# WITH_EDITOR the editor and its toolkit too (the caller checks the GUI
# packages). The tests reach it through VSTPluginMain.
function(trumblex44_sanitized_plugin target sanitizer)
  cmake_parse_arguments(ARG "WITH_EDITOR" "" "SOURCES;LIBRARIES" ${ARGN})
  get_target_property(vst3sdk_sources vst3sdk SOURCES)
  set(globs
    ${CMAKE_SOURCE_DIR}/source/params/*.cpp
    ${CMAKE_SOURCE_DIR}/source/dsp/*.cpp
    ${CMAKE_SOURCE_DIR}/source/engine/*.cpp
    ${CMAKE_SOURCE_DIR}/source/plugin/*.cpp
    ${CMAKE_SOURCE_DIR}/source/shell/*.cpp
    ${CMAKE_SOURCE_DIR}/source/sdk/*.cpp)
  if(ARG_WITH_EDITOR)
    list(APPEND globs ${CMAKE_SOURCE_DIR}/source/toolkit/*.cpp)
  endif()
  file(GLOB plugin_sources CONFIGURE_DEPENDS ${globs})
  if(ARG_WITH_EDITOR)
    file(GLOB_RECURSE editor_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/source/editor/*.cpp)
    # The SDK's view interface ids are in sdk/guiiids.cpp; the toolkit's own one here.
    set(embedded ${CMAKE_BINARY_DIR}/source/toolkit/embedded_resources_data.cpp)
    set_source_files_properties(${embedded} PROPERTIES GENERATED TRUE)
    list(APPEND plugin_sources ${editor_sources} ${embedded}
      ${CMAKE_SOURCE_DIR}/source/toolkit/iids/ieditorinspection_iid.cpp)
  else()
    list(FILTER plugin_sources EXCLUDE REGEX "/source/plugin/plug_controller_view\\.cpp$")
  endif()
  add_executable(${target} ${ARG_SOURCES} ${CMAKE_SOURCE_DIR}/host/vst2_host.cpp ${plugin_sources}
    ${vst3sdk_sources})
  if(ARG_WITH_EDITOR)
    add_dependencies(${target} trumblex44_toolkit)
  endif()
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/source ${CMAKE_SOURCE_DIR}/include ${CMAKE_SOURCE_DIR}/host
    ${CMAKE_SOURCE_DIR}/tests/vst2)
  target_include_directories(${target} SYSTEM PRIVATE ${VST3_SDK_DIR})
  target_compile_definitions(${target} PRIVATE RELEASE=1)
  target_compile_options(${target} PRIVATE -fsanitize=${sanitizer} -fno-omit-frame-pointer -g -O1)
  target_link_options(${target} PRIVATE -fsanitize=${sanitizer})
  target_link_libraries(${target} PRIVATE ${ARG_LIBRARIES} trumblex44_version GTest::gtest GTest::gtest_main Threads::Threads
    ${CMAKE_DL_LIBS})
  set_source_files_properties(${vst3sdk_sources} TARGET_DIRECTORY ${target} PROPERTIES COMPILE_OPTIONS -w)
endfunction()
