#pragma once
// The peach background that both of the program's dialogs and their labels share.
#include <windows.h>

constexpr COLORREF kDialogColour = RGB(251, 225, 183);
