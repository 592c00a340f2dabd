# The main dialog's list and interval logic: natively under the sanitizers and under Wine.
if(TARGET tovrel_editing_core)
  tovrel_add_test(editing_portable_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/editing/DialogEditingTest.cpp
    LIBS tovrel_editing_core)
endif()
