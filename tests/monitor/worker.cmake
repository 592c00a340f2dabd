# The monitoring worker and the manual check.
set(worker_test_dir ${CMAKE_CURRENT_LIST_DIR}/worker)

# Portable: a pass, the loop and the manual check against a recording host; the log gate
# with real threads. Runs natively under the sanitizers and under Wine.
tovrel_add_test(worker_portable_test
  SOURCES ${worker_test_dir}/MonitorWorkerTest.cpp ${worker_test_dir}/ManualCheckTest.cpp
          ${worker_test_dir}/LogLineGateTest.cpp
  LIBS tovrel_worker_core)

if(WIN32)
  # The context with its real thread, event, windows, probe and Kestping. The program lives
  # in a folder of its own, next to the stub Kestping.exe that RunPingProgram looks for there.
  tovrel_add_test(worker_win_test
    SOURCES ${worker_test_dir}/MonitorContextTest_win.cpp
    LIBS tovrel_worker_win tovrel_settings_core
    FIXTURES peer_http
    TIMEOUT 180)
  tovrel_test_beside_kestping(worker_win_test ${CMAKE_BINARY_DIR}/bin/worker-test)
endif()
