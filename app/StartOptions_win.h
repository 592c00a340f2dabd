#pragma once
// The start options of this run of Tovrel.exe, from its own command line.
#include "app/StartOptions.h"

StartOptions ProgramStartOptions();
