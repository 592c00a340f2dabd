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
  set(worker_test_bin ${CMAKE_BINARY_DIR}/bin/worker-test)
  set_target_properties(worker_win_test PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${worker_test_bin})
  if(TARGET kestping_stub)
    add_dependencies(worker_win_test kestping_stub)
    add_custom_command(TARGET worker_win_test POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:kestping_stub>
              ${worker_test_bin}/Kestping.exe)
  else()
    message(WARNING "kestping_stub is missing: the worker's PING tests will fail")
  endif()
endif()
