# End-to-end tests of the real program under wine64. Only the x86_64 build runs here.
if(NOT CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
  return()
endif()

set(WINE_SESSION ${CMAKE_SOURCE_DIR}/scripts/wine-session.sh)
file(GLOB E2E_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/e2e/test_*.py)
foreach(test_file IN LISTS E2E_TESTS)
  get_filename_component(module ${test_file} NAME_WE)
  add_test(NAME e2e.${module}
           COMMAND ${WINE_SESSION} ${Python3_EXECUTABLE} -m unittest -v ${module}
           WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/tests/e2e)
  set_tests_properties(e2e.${module} PROPERTIES
    TIMEOUT 600
    ENVIRONMENT "MENDURO_EXE=$<TARGET_FILE:menduro>;MENDURO_DRIVER=$<TARGET_FILE:menduro_driver>;MENDURO_PROBE=$<TARGET_FILE:menduro_probe>;MENDURO_ARTIFACTS=${CMAKE_BINARY_DIR}/artifacts")
endforeach()
