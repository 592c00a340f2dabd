# The stub Kestping.exe (target kestping_stub, built to bin/stub/Kestping.exe).
if(WIN32)
  add_subdirectory(${CMAKE_SOURCE_DIR}/tests/stub ${CMAKE_BINARY_DIR}/tests/stub)
endif()
