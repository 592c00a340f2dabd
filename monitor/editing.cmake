# The main dialog's list and interval logic that needs no window.
add_library(tovrel_editing_core STATIC ${CMAKE_CURRENT_LIST_DIR}/DialogEditing.cpp)
target_link_libraries(tovrel_editing_core PUBLIC tovrel_settings_core)
