#pragma once
// What Tovrel.exe's command line asks of a start. The one switch is /tray, which the sign-in
// entry passes: the program starts in the notification area, its window hidden until the
// tray's 開く. Any other argument is ignored, as the program has always ignored them.
#include <string>
#include <vector>

struct StartOptions {
    bool inTray = false;
};

// The arguments after the program name (code page 932); the switch in any letter case.
StartOptions ParseStartOptions(const std::vector<std::string>& arguments);
