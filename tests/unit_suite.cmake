# A unit suite: every .cpp of the calling folder, linked with the core library.
# Each test runs in its own process under ctest, so process-wide registries
# start empty for every test.
function(trumblex44_unit_suite name)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources} ${CMAKE_SOURCE_DIR}/tests/support/stand_in_chain.cpp)
  target_link_libraries(${name} PRIVATE trumblex44_core GTest::gtest GTest::gtest_main ${ARGN})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_compile_options(${name} PRIVATE ${TRUMBLEX44_WARNINGS})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
endfunction()
