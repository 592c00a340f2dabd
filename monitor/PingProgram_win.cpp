#include "monitor/PingProgram.h"

#include "monitor/TargetLine.h"
#include "platform/ChildProcess_win.h"
#include "platform/Cp932Text_win.h"
#include "platform/ModulePath_win.h"

namespace {

PingRun RunKestping(const std::wstring& folder, KestpingMode mode, const std::string& address,
                    bool logFlag) {
    std::string commandLine;
    if (!BuildKestpingCommandLine(mode, kKindPing, address, logFlag, commandLine))
        return PingRun::kPassedOver;
    CChildStart start;
    start.program = folder + L"\\Kestping.exe";
    // The line starts with a blank, not with the program's name: Kestping sees its four
    // arguments after an empty name. Its current folder and standard handles are ours.
    start.commandLine = WideFromCp932(commandLine);
    CChildProcess child;
    if (StartChildProcess(start, child) != ERROR_SUCCESS) return PingRun::kNotStarted;
    ::WaitForSingleObject(child.process.Get(), INFINITE);
    DWORD exitCode = 1;
    if (!::GetExitCodeProcess(child.process.Get(), &exitCode)) exitCode = 1;
    return exitCode == 0 ? PingRun::kAnswered : PingRun::kNotAnswered;
}

}  // namespace

PingRun RunPingProgram(KestpingMode mode, const std::string& address, bool logFlag) {
    return RunKestping(ModuleFolder(nullptr), mode, address, logFlag);
}

PingRun RunPingProgramFrom(const std::string& programFolder, KestpingMode mode,
                           const std::string& address, bool logFlag) {
    return RunKestping(WideFromCp932(programFolder), mode, address, logFlag);
}
