# Native build: the core's unit tests, optionally under AddressSanitizer.
option(MENDURO_SANITIZE "Build the core and its tests with AddressSanitizer and UBSan" OFF)
if(MENDURO_SANITIZE)
  foreach(target menduro_core)
    target_compile_options(${target} PUBLIC -fsanitize=address,undefined -fno-omit-frame-pointer)
    target_link_options(${target} PUBLIC -fsanitize=address,undefined)
  endforeach()
endif()

find_package(GTest REQUIRED)
include(GoogleTest)
file(GLOB UNIT_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/unit/*_test.cpp)
add_executable(core_tests ${UNIT_TESTS})
target_link_libraries(core_tests PRIVATE menduro_core GTest::gtest_main)
gtest_discover_tests(core_tests)

# The lab's own tests: its protocol code against published figures and exact bytes.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME lab.selftest
         COMMAND ${Python3_EXECUTABLE} -m unittest discover -s ${CMAKE_SOURCE_DIR}/lab)

include(cmake/fuzz.cmake)

# The core against the lab's independent Python code, both ways, byte for byte.
add_executable(core_oracle tests/differential/core_oracle.cpp)
target_link_libraries(core_oracle PRIVATE menduro_core)
add_test(NAME differential
         COMMAND ${Python3_EXECUTABLE} -m unittest -v test_differential
         WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/tests/differential)
set_tests_properties(differential PROPERTIES
  ENVIRONMENT "MENDURO_CORE_ORACLE=$<TARGET_FILE:core_oracle>" TIMEOUT 600)
