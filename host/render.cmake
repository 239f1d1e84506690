# trumblex44-render: the command-line host. It loads the bundle built beside it
# unless told otherwise with --plugin.
pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET sndfile)

# Parameter titles, plain values and model names, shared with the live host.
add_library(trumblex44_host_settings STATIC
  ${CMAKE_CURRENT_LIST_DIR}/render_models.cpp
  ${CMAKE_CURRENT_LIST_DIR}/render_params.cpp)
target_include_directories(trumblex44_host_settings PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(trumblex44_host_settings PUBLIC vst3sdk)
target_compile_options(trumblex44_host_settings PRIVATE ${TRUMBLEX44_WARNINGS})

add_executable(trumblex44-render
  ${CMAKE_CURRENT_LIST_DIR}/render_audio_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/render_format.cpp
  ${CMAKE_CURRENT_LIST_DIR}/render_main.cpp
  ${CMAKE_CURRENT_LIST_DIR}/render_options.cpp
  ${CMAKE_CURRENT_LIST_DIR}/render_process.cpp
  ${CMAKE_CURRENT_LIST_DIR}/render_progress.cpp)
target_link_libraries(trumblex44-render PRIVATE trumblex44_host trumblex44_host_settings PkgConfig::SNDFILE)
target_compile_definitions(trumblex44-render PRIVATE
  TRUMBLEX44_DEFAULT_PLUGIN="${CMAKE_BINARY_DIR}/Trumblex44.vst3")
target_compile_options(trumblex44-render PRIVATE ${TRUMBLEX44_WARNINGS})
set_target_properties(trumblex44-render PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
