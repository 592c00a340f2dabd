// The version of Tovrel.exe and its companion Kestping.exe, for their version resources
// (resource scripts include this; it holds nothing but the two forms of the number).
#pragma once
#define TOVREL_VERSION_NUMBERS 1,13,0,0
#define TOVREL_VERSION_TEXT "1.13.0.0"
