# Windows build (i686 shipped, x86_64 run under wine64): the program, the test driver and the
# end-to-end tests.
# The shipped 32-bit program starts on Windows XP SP3, the 64-bit build on XP x64 and Server
# 2003: the headers then hide every newer declaration from the compiler.
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
  set(MENDURO_WINNT 0x0502)
else()
  set(MENDURO_WINNT 0x0501)
endif()
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=${MENDURO_WINNT}
                        WINVER=${MENDURO_WINNT}
                        # The Windows run-time's printf rules: %s in a wide format is wide.
                        __USE_MINGW_ANSI_STDIO=0)
# Optimised for size; unused code and data are dropped at link time.
add_compile_options(-Os -ffunction-sections -fdata-sections)
add_link_options(-static -static-libgcc -static-libstdc++ -Wl,--gc-sections)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/menduro.ico
  COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/res/make_icon.py ${CMAKE_BINARY_DIR}/menduro.ico
  DEPENDS ${CMAKE_SOURCE_DIR}/res/make_icon.py)
set_source_files_properties(res/menduro.rc PROPERTIES
  OBJECT_DEPENDS "${CMAKE_BINARY_DIR}/menduro.ico;${CMAKE_SOURCE_DIR}/res/menduro.manifest;${CMAKE_SOURCE_DIR}/app/ids.h")

# DLLs needed only after start-up (the download, WMI, special folders, the file dialog) are
# loaded on first use: start-up then maps none of them, nor what they pull in (wininet, mpr,
# winspool...). GNU ld has no delay-load switch, so each comes from a delay-import library
# made by dlltool from a list of the functions used, with the 32-bit stdcall decorations
# (dropped for the 64-bit build).
set(DELAY_LOADED_DLLS comdlg32 ole32 oleaut32 shell32 urlmon)
set(DELAY_IMPORT_LIBS "")
foreach(dll IN LISTS DELAY_LOADED_DLLS)
  set(listed ${CMAKE_SOURCE_DIR}/cmake/delay_imports/${dll}.def)
  set(def ${CMAKE_BINARY_DIR}/delay_imports/${dll}.def)
  set(lib ${CMAKE_BINARY_DIR}/delay_imports/lib${dll}_delay.a)
  file(READ ${listed} exports)
  if(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
    string(REGEX REPLACE "@[0-9]+" "" exports "${exports}")
  endif()
  file(WRITE ${def} "${exports}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${listed})
  add_custom_command(OUTPUT ${lib}
    COMMAND ${CMAKE_DLLTOOL} --input-def ${def} --output-delaylib ${lib} --kill-at
    DEPENDS ${def})
  list(APPEND DELAY_IMPORT_LIBS ${lib})
endforeach()
add_custom_target(delay_imports DEPENDS ${DELAY_IMPORT_LIBS})

# Everything but the entry point and the network upload, so that Windows-side tests can link
# the real window and sink code with a stand-in upload. Listed floor by floor, from the ground up.
add_library(menduro_app STATIC
  base/ansi_text.cpp
  base/rc4_crypt.cpp
  base/settings.cpp
  base/shell_state.cpp
  base/whole_file.cpp
  results/result_sink.cpp
  install/cache_directory.cpp
  install/installation_check.cpp
  install/installation_discovery.cpp
  install/local_service_check.cpp
  net/domain_resolution.cpp
  net/hosts_repair.cpp
  net/reply_receiver.cpp
  net/server_evaluation.cpp
  net/server_exchange.cpp
  net/server_list.cpp
  system/disk_space_check.cpp
  system/layered_provider_check.cpp
  system/os_version_check.cpp
  system/security_software_check.cpp
  run/check_run.cpp
  run/ip_list_download.cpp
  run/log_view.cpp
  report/file_crypt.cpp
  report/report_file.cpp
  report/report_sending.cpp
  report/save_report_command.cpp
  app/about_box.cpp
  app/json_run.cpp
  app/main_window.cpp
  app/result_list.cpp
  app/window_keys.cpp
  app/window_proc.cpp
)
target_include_directories(menduro_app PUBLIC ${CMAKE_SOURCE_DIR})
target_compile_options(menduro_app PRIVATE -Wall -Wextra)
add_dependencies(menduro_app delay_imports)
# The delay-import libraries come before the toolchain's default libraries, which list some of
# the same DLLs, so that the program's calls bind to them.
target_link_libraries(menduro_app PUBLIC menduro_core comctl32 ${DELAY_IMPORT_LIBS} shlwapi
                      ws2_32 uuid wbemuuid gdi32 user32 advapi32 version delayimp)

add_executable(menduro WIN32 app/main.cpp base/tick_count64.cpp report/log_upload.cpp res/menduro.rc)
target_include_directories(menduro PRIVATE ${CMAKE_BINARY_DIR})
target_compile_options(menduro PRIVATE -Wall -Wextra)
target_link_options(menduro PRIVATE -municode)
target_link_libraries(menduro PRIVATE menduro_app)
# The shipped executable carries no debug information; it goes to menduro.debug beside it,
# which a debugger finds through the debug link.
add_custom_command(TARGET menduro POST_BUILD
  COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE:menduro> ${CMAKE_BINARY_DIR}/menduro.debug
  COMMAND ${CMAKE_OBJCOPY} --strip-all --add-gnu-debuglink=${CMAKE_BINARY_DIR}/menduro.debug
          $<TARGET_FILE:menduro>
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
  VERBATIM)

add_subdirectory(tests/driver)
add_subdirectory(tests/probe)
add_subdirectory(tests/standins)
include(cmake/e2e.cmake)

# The shipped 32-bit program must also start on Windows XP SP3.
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
  set(ALLOWED_IMPORTS "")
else()
  set(ALLOWED_IMPORTS ${CMAKE_SOURCE_DIR}/tests/xp_imports.txt)
  list(TRANSFORM DELAY_LOADED_DLLS PREPEND ${CMAKE_SOURCE_DIR}/cmake/delay_imports/
       OUTPUT_VARIABLE DELAY_IMPORT_DEFS)
  list(TRANSFORM DELAY_IMPORT_DEFS APPEND .def)
endif()
add_test(NAME build.imports_only_system_dlls
         COMMAND ${CMAKE_SOURCE_DIR}/tests/check_imports.sh ${CMAKE_OBJDUMP} $<TARGET_FILE:menduro>
                 ${ALLOWED_IMPORTS} ${DELAY_IMPORT_DEFS})
add_test(NAME build.exe_under_1mib
         COMMAND ${CMAKE_SOURCE_DIR}/tests/check_size.sh $<TARGET_FILE:menduro>)

# Windows-side tests: GoogleTest built with mingw, run under wine64 in a fresh session.
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/scripts/wine-session.sh /usr/lib/wine/wine64)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  file(GLOB WIN_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/win/*_test.cpp)
  foreach(test_file IN LISTS WIN_TESTS)
    get_filename_component(name ${test_file} NAME_WE)
    add_executable(${name} ${test_file})
    target_link_libraries(${name} PRIVATE menduro_app gtest_main)
    add_test(NAME win.${name} COMMAND ${name})
    set_tests_properties(win.${name} PROPERTIES TIMEOUT 300)
  endforeach()
endif()
