# The core's fuzz targets: built with clang as a project of their own inside the native build
# (the rest of the native build may use another compiler), and each run briefly as a test.
# scripts/fuzz.sh runs the same executables longer.
include(ExternalProject)
find_program(MENDURO_CLANGXX NAMES clang++ REQUIRED)

set(MENDURO_FUZZ_SECONDS 10 CACHE STRING "How long each fuzz target runs as a test")
string(REPLACE ";" "|" fuzz_core_sources "${CORE_SOURCES}")
ExternalProject_Add(fuzzers
  SOURCE_DIR ${CMAKE_SOURCE_DIR}/tests/fuzz
  BINARY_DIR ${CMAKE_BINARY_DIR}/fuzz
  LIST_SEPARATOR |
  CMAKE_ARGS -DCMAKE_CXX_COMPILER=${MENDURO_CLANGXX} -DMENDURO_CORE_SOURCES=${fuzz_core_sources}
  BUILD_ALWAYS ON
  INSTALL_COMMAND "")

# The working corpus stays in the build tree; the seeds in the repository are only read.
file(GLOB fuzz_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/fuzz/*_fuzz.cpp)
foreach(source IN LISTS fuzz_sources)
  get_filename_component(name ${source} NAME_WE)
  add_test(NAME fuzz.${name}
           COMMAND ${CMAKE_SOURCE_DIR}/tests/fuzz/run_fuzzer.sh ${CMAKE_BINARY_DIR}/fuzz/${name}
                   ${MENDURO_FUZZ_SECONDS} ${CMAKE_BINARY_DIR}/fuzz-corpus/${name}
                   ${CMAKE_BINARY_DIR}/fuzz-findings)
  set_tests_properties(fuzz.${name} PROPERTIES TIMEOUT 300)
endforeach()
