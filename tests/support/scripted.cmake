# In-process scripted TCP server and standard output capture, for the mail client's tests
# and the library's.
if(WIN32)
  add_library(tovrel_test_scripted_server STATIC ${CMAKE_CURRENT_LIST_DIR}/ScriptedTcpServer_win.cpp)
  target_link_libraries(tovrel_test_scripted_server PUBLIC ws2_32)
endif()
