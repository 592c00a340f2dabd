#pragma once
// PING targets are handed to Kestping.exe in the program's folder.
#include <string>

// " 0 ..." from the periodic worker, with the log switch; " 1 ..." from the manual check.
enum class KestpingMode { kPeriodic, kManual };

enum class PingRun {
    kEnded,       // Kestping.exe ran and has ended; what it found is its own affair
    kNotStarted,  // it could not be started (missing, not a program): the target is unexamined
    kPassedOver,  // the command line would not fit: such a target has always been passed over
};

// The command line for Kestping.exe: " 0 %s %s %d" (periodic, with the log flag) or
// " 1 %s %s 0" (manual). An address holding a blank or a double quote is quoted by the
// Windows command-line rules so that it arrives as one argument. False when the line would
// not fit in 259 characters: such a target is passed over.
bool BuildKestpingCommandLine(KestpingMode mode, const std::string& kind,
                              const std::string& address, bool logFlag, std::string& commandLine);

// What the user is told, once per run, when Kestping.exe cannot be started from `folder`.
std::string KestpingNotStartedMessage(const std::string& folder);

// Starts Kestping.exe for the PING host `address` and waits for it to end, without a time
// limit.
PingRun RunPingProgram(KestpingMode mode, const std::string& address, bool logFlag);

// The same with Kestping.exe looked for in `programFolder` (code page 932, no trailing "\")
// instead of the running program's folder.
PingRun RunPingProgramFrom(const std::string& programFolder, KestpingMode mode,
                           const std::string& address, bool logFlag);
