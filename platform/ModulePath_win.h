#pragma once
// The full path of a module's file, however long (GetModuleFileNameW cuts off without saying so
// in a buffer that is too small).
#include <windows.h>

#include <string>

// Module null = the running program. Empty when the system cannot tell.
std::wstring ModuleFilePath(HMODULE module);

// The folder of the module's file, without a backslash at its end: where the program's
// companions (Kestping.exe) lie. Empty when the system cannot tell.
std::wstring ModuleFolder(HMODULE module);

// The module's file name without folder and extension, in code page 932: "Tovrel" for
// ...\Tovrel.exe. It names the settings profile and titles the message boxes.
std::string ModuleName(HMODULE module);
