# The monitoring worker and the manual check: portable logic behind a host interface, and
# the Windows context that gives the worker what it needs of the program.
add_library(tovrel_worker_core STATIC
  ${CMAKE_CURRENT_LIST_DIR}/MonitorWorker.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ManualCheck.cpp)
target_link_libraries(tovrel_worker_core PUBLIC tovrel_monitor_core tovrel_settings_core)
if(NOT WIN32)
  find_package(Threads REQUIRED)
  target_link_libraries(tovrel_worker_core PUBLIC Threads::Threads)
endif()

if(WIN32)
  add_library(tovrel_worker_win STATIC ${CMAKE_CURRENT_LIST_DIR}/MonitorContext_win.cpp)
  target_link_libraries(tovrel_worker_win PUBLIC tovrel_worker_core tovrel_monitor_win
    tovrel_mail_win tovrel_platform user32)
endif()
