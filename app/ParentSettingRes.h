// Identifiers of the parent window "親の設定" (resource script and code).
#pragma once

#define IDD_PARENT_SETTING 182

// The target whose parent is set, the list of possible parents, and the two buttons.
#define IDC_PARENT_CHILD 1060
#define IDC_PARENT_LIST 1061
#define IDC_PARENT_SET 1062
#define IDC_PARENT_CLEAR 1063
