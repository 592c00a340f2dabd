# Dialogs, the hidden frame and the picture button, on the display under Wine.
tovrel_add_test(framework_dialog_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DialogTest_win.cpp ${CMAKE_CURRENT_LIST_DIR}/DialogTest.rc
  LIBS tovrel_framework
  TIMEOUT 120)
target_include_directories(framework_dialog_test PRIVATE ${CMAKE_SOURCE_DIR}/app/res)
