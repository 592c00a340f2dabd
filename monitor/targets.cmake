# Target lines, the list file, the probes, Kestping and the result log.

# Portable: the code page 932 walk, the target line, the list file's content, the Kestping
# command line and the result log's text. The native build reads and writes the list file with
# POSIX calls so that the list rules run under the sanitizers too.
add_library(tovrel_monitor_core STATIC
  ${CMAKE_CURRENT_LIST_DIR}/Cp932.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TargetLine.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TargetFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PingProgram.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ResultLog.cpp)
if(NOT WIN32)
  target_sources(tovrel_monitor_core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/TargetFile_posix.cpp)
endif()
target_link_libraries(tovrel_monitor_core PUBLIC tovrel_settings_core)

if(WIN32)
  # The list file, the WinINet probe, Kestping's start and the result log's file.
  add_library(tovrel_monitor_win STATIC
    ${CMAKE_CURRENT_LIST_DIR}/TargetFile_win.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Probe_win.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PingProgram_win.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ResultLog_win.cpp)
  target_link_libraries(tovrel_monitor_win PUBLIC tovrel_monitor_core tovrel_platform wininet)
endif()
