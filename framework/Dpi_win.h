#pragma once
// The DPI of a window and sizes for it, on every Windows from 7 on: the calls that know a
// window's own DPI (Windows 10) are looked up at run time, and without them the system's DPI
// stands for every window.
#include "framework/DpiScale.h"

#include <windows.h>

namespace dpi {

// The DPI the window is laid out for now; the system's where the system has no other.
int WindowDpi(HWND window);
// A system metric (SM_CXICON, SM_CXSMICON, ...) at `dpi`.
int SystemMetric(int index, int dpi);
// Keeps the dialog manager of Windows 10 (Per-Monitor V2) from scaling this dialog's controls
// and fonts itself: CDialog does it, the same way on every system.
void TakeOverDialogScaling(HWND dialog);

}  // namespace dpi
