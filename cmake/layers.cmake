# The rules of the house, checked when the project is configured, so that a forbidden include
# fails at once with the file and the rule named.
#
# Floors, from the ground up. A file may include the files of its own floor and of the floors
# below it; from the checks up, of app/ only the two chief headers, which name the window's
# handles and ids. The two floors below the checks know nothing of the window.
#   base/                    helpers that are no window's and no check's
#   results/                 the run's results: lines, cells, the run's number
#   install/ net/ system/    the checks
#   run/                     the run driver, the list download, the log pane
#   report/                  the report: upload, saved files, the file commands
#   app/                     the entry point, the window, the list, the /json run
# Folders that share a floor are joined by "|".
set(MENDURO_FLOORS base results install|net|system run report)
set(MENDURO_CHIEF_HEADERS app/ids.h app/main_window.h)
set(MENDURO_CHECKS_FLOOR install|net|system)

set(allowed_below "")
foreach(floor IN LISTS MENDURO_FLOORS)
  string(REPLACE "|" ";" folders "${floor}")
  if(floor STREQUAL MENDURO_CHECKS_FLOOR)
    list(APPEND allowed_below ${MENDURO_CHIEF_HEADERS})
  endif()
  foreach(folder IN LISTS folders)
    list(APPEND allowed_below ${folder}/)
  endforeach()
  list(JOIN allowed_below ", " allowed_text)
  foreach(folder IN LISTS folders)
    file(GLOB floor_files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp
         ${CMAKE_SOURCE_DIR}/${folder}/*.h)
    foreach(file IN LISTS floor_files)
      file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+\"")
      foreach(line IN LISTS includes)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" included "${line}")
        set(permitted FALSE)
        foreach(prefix IN LISTS allowed_below)
          string(FIND "${included}" "${prefix}" at)
          if(at EQUAL 0)
            set(permitted TRUE)
          endif()
        endforeach()
        if(NOT permitted)
          file(RELATIVE_PATH shown ${CMAKE_SOURCE_DIR} ${file})
          message(FATAL_ERROR "${shown} includes \"${included}\": a file of ${folder}/ may include "
                              "only ${allowed_text} (arrows run down)")
        endif()
      endforeach()
    endforeach()
  endforeach()
endforeach()

# The platform-free core never includes a Windows header, so that it builds and is tested
# natively.
foreach(source IN LISTS CORE_SOURCES)
  get_filename_component(stem ${source} NAME_WE)
  get_filename_component(dir ${source} DIRECTORY)
  foreach(file ${source} ${dir}/${stem}.h)
    if(EXISTS ${CMAKE_SOURCE_DIR}/${file})
      file(STRINGS ${CMAKE_SOURCE_DIR}/${file} windows_includes
           REGEX "#[ \t]*include[ \t]*[<\"](windows|winsock2|ws2tcpip|windowsx|commctrl|richedit|shlwapi|shlobj|urlmon|objbase|wbemidl|ws2spi|winver)\\.h")
      if(windows_includes)
        message(FATAL_ERROR "${file} belongs to the platform-free core but includes a Windows header")
      endif()
    endif()
  endforeach()
endforeach()
