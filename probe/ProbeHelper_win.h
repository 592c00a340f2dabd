#pragma once
// The helper mode of the program: the probes' WinINet exchanges, one at a time, for the
// process that started this copy (HttpProber_win.cpp), which ends it by its handle when an
// exchange overruns a bound.
#include <optional>

// The first thing a program that probes does, before anything of its own: for a helper's
// command line (ProbeHelperLink_win.h) it serves probes until it is done and gives the exit
// code, having opened no window and touched no file, folder or setting; for any other
// command line nothing, and the program starts as usual.
std::optional<int> RunAsProbeHelper();
