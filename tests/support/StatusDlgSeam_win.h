#pragma once
// The tests' and benchmarks' clock for the status window, in place of the system's: the
// program itself has none of this; the window names this class its friend.
#include "app/StatusDlg_win.h"

#include <utility>

class CStatusDlgSeam {
public:
    // Before Open().
    static void SetClockFunction(CStatusDlg& dialog, CStatusDlg::ClockFunction clock) {
        dialog.SetClockFunction(std::move(clock));
    }
};
