#include "monitor/PingProgram.h"

#include <vector>

#include "platform/Cp932Text_win.h"
#include "platform/Handles_win.h"
#include "platform/ModulePath_win.h"

namespace {

void RunKestping(const std::wstring& folder, const std::string& mode, const std::string& kind,
                 const std::string& address, int logFlag) {
    std::string commandLine;
    if (!BuildKestpingCommandLine(mode, kind, address, logFlag, commandLine)) return;
    const std::wstring program = folder + L"\\Kestping.exe";
    std::wstring wideLine = WideFromCp932(commandLine);
    std::vector<wchar_t> writable(wideLine.begin(), wideLine.end());
    writable.push_back(L'\0');

    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started = {};
    if (!::CreateProcessW(program.c_str(), writable.data(), nullptr, nullptr, FALSE, 0, nullptr,
                          nullptr, &startup, &started)) {
        return;
    }
    CHandle process(started.hProcess);
    CHandle thread(started.hThread);
    ::WaitForSingleObject(process.Get(), INFINITE);
}

}  // namespace

void RunPingProgram(const std::string& mode, const std::string& kind, const std::string& address,
                    int logFlag) {
    RunKestping(ModuleFolder(nullptr), mode, kind, address, logFlag);
}

void RunPingProgramFrom(const std::string& programFolder, const std::string& mode,
                        const std::string& kind, const std::string& address, int logFlag) {
    RunKestping(WideFromCp932(programFolder), mode, kind, address, logFlag);
}
