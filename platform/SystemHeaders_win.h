#pragma once
// Taken into every C++ translation unit of the Windows build, first (the top CMakeLists.txt):
// the system headers, winsock2.h before windows.h, and without three macros of the old win.ini
// calls. GetProfileString, GetProfileInt and WriteProfileString would otherwise rename the
// settings profile's members (settings/ProfileStore.h) wherever windows.h comes before or after
// it; with the names dropped here, before anything else, the portable header needs no system
// header of its own and a later #include <windows.h> brings nothing back.
#include <winsock2.h>
#include <windows.h>
#undef GetProfileString
#undef GetProfileInt
#undef WriteProfileString
