#pragma once
// PING targets are handed to Kestping.exe in the program's folder.
#include <string>

// The command line for Kestping.exe: " 0 %s %s %d" (mode "0", with the log flag) or
// " 1 %s %s 0" (mode "1"). An address holding a blank or a double quote is quoted by the
// Windows command-line rules so that it arrives as one argument. False when the line would
// not fit in 259 characters: such a target is passed over.
bool BuildKestpingCommandLine(const std::string& mode, const std::string& kind,
                              const std::string& address, int logFlag, std::string& commandLine);

// Starts Kestping.exe and waits for it to end, without a time limit. Returns at once when it
// cannot be started or the command line does not fit.
void RunPingProgram(const std::string& mode, const std::string& kind, const std::string& address,
                    int logFlag);

// The same with Kestping.exe looked for in `programFolder` (no trailing "\") instead of the
// running program's folder.
void RunPingProgramFrom(const std::string& programFolder, const std::string& mode,
                        const std::string& kind, const std::string& address, int logFlag);
