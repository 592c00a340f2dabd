# Target lines, the list file, the probes, Kestping and the result log.
add_library(tovrel_monitor_core STATIC
  ${CMAKE_CURRENT_LIST_DIR}/Cp932.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TargetLine.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TargetFile.cpp)
target_link_libraries(tovrel_monitor_core PUBLIC tovrel_settings_core)
