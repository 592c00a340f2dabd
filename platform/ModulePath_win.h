#pragma once
// The full path of a module's file, however long (GetModuleFileNameW cuts off without saying so
// in a buffer that is too small).
#include <windows.h>

#include <string>

// Module null = the running program. Empty when the system cannot tell.
std::wstring ModuleFilePath(HMODULE module);
