#pragma once
// The identity of the type library in Pellquin.idl; registration checks it against the
// library it finds in its own file.
#include <windows.h>

// {39FD9828-D610-4545-816B-4E5320363131}
constexpr GUID kPellquinLibid = {
    0x39FD9828, 0xD610, 0x4545, {0x81, 0x6B, 0x4E, 0x53, 0x20, 0x36, 0x31, 0x31}};
constexpr WORD kPellquinLibMajor = 1;
constexpr WORD kPellquinLibMinor = 0;
constexpr LCID kPellquinLibLocale = 0x0409;
