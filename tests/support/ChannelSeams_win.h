#pragma once
// The tests' and benchmarks' replacements for what the box and tray channels ask of the
// system: the message box and Shell_NotifyIconW. The program itself has none of this; the
// channels name these classes their friends.
#include "notify/BoxChannel_win.h"
#include "notify/TrayChannel_win.h"

#include <utility>

class CBoxChannelSeam {
public:
    // Before anything is told.
    static void SetShowFunction(CBoxChannel& channel, CBoxChannel::ShowFunction show) {
        channel.SetShowFunction(std::move(show));
    }
};

class CTrayChannelSeam {
public:
    // Before anything is told.
    static void SetNotifyFunction(CTrayChannel& channel, CTrayChannel::NotifyFunction notify) {
        channel.SetNotifyFunction(std::move(notify));
    }
};
