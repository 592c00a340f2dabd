#pragma once
// PING targets are handed to Kestping.exe in the program's folder.
#include <string>

// " 0 ..." from the periodic worker, with the log switch; " 1 ..." from the manual check;
// " 2 ..." from the worker of the unattended mode, with the log switch: Kestping mails and
// logs as with " 0" but shows no box, which the worker then shows without waiting for it;
// " 3 ..." the periodic check's echoes alone, nothing mailed, shown or logged: the exit code
// says up or down, and the worker tells it through its notifier like any other target.
enum class KestpingMode { kPeriodic, kManual, kUnattended, kQuiet };

enum class PingRun {
    kAnswered,     // Kestping.exe ran and ended with 0: the host answered
    kNotAnswered,  // it ran and ended otherwise: the host was found down, or Kestping failed
    kNotStarted,   // it could not be started (missing, not a program): the target is unexamined
    kPassedOver,   // the command line would not fit: such a target has always been passed over
};

// The command line for Kestping.exe: " 0 %s %s %d" (periodic, with the log flag),
// " 1 %s %s 0" (manual), " 2 %s %s %d" (unattended, with the log flag) or " 3 %s %s 0" (the
// echoes alone). An address holding a blank or a double quote is quoted by the
// Windows command-line rules so that it arrives as one argument. False when the line would
// not fit in 259 characters: such a target is passed over.
bool BuildKestpingCommandLine(KestpingMode mode, const std::string& kind,
                              const std::string& address, bool logFlag, std::string& commandLine);

// Starts Kestping.exe for the PING host `address` and waits for it to end, without a time
// limit: bounded by its echoes and, in modes " 0" and " 1", by the person closing its box.
PingRun RunPingProgram(KestpingMode mode, const std::string& address, bool logFlag);

// The same with Kestping.exe looked for in `programFolder` (code page 932, no trailing "\")
// instead of the running program's folder.
PingRun RunPingProgramFrom(const std::string& programFolder, KestpingMode mode,
                           const std::string& address, bool logFlag);
