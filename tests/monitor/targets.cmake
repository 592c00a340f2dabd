# Target lines, the list file, Kestping's command line and the result log's text; under Wine
# also the list file against other openers, the probe, Kestping's start and the log file.
if(NOT TARGET tovrel_monitor_core)
  return()
endif()
set(targets_test_dir ${CMAKE_CURRENT_LIST_DIR}/targets)

# Portable: runs natively under the sanitizers (POSIX list file) and under Wine.
set(targets_portable_libs tovrel_monitor_core)
if(WIN32)
  list(APPEND targets_portable_libs tovrel_monitor_win)
endif()
tovrel_add_test(targets_portable_test
  SOURCES ${targets_test_dir}/TargetLineTest.cpp ${targets_test_dir}/TargetFileTest.cpp
          ${targets_test_dir}/ResultLogFormatTest.cpp ${targets_test_dir}/PingCommandLineTest.cpp
  LIBS ${targets_portable_libs})

if(WIN32 AND TARGET kestping_stub)
  # Lives in a folder of its own with the stub Kestping.exe beside it.
  tovrel_add_test(targets_win_test
    SOURCES ${targets_test_dir}/TargetFileTest_win.cpp ${targets_test_dir}/ProbeTest_win.cpp
            ${targets_test_dir}/PingProgramTest_win.cpp ${targets_test_dir}/ResultLogTest_win.cpp
    LIBS tovrel_monitor_win shell32
    FIXTURES peer_http
    TIMEOUT 240)
  tovrel_test_beside_kestping(targets_win_test ${CMAKE_BINARY_DIR}/bin/targets-test)
endif()
