// Kestping.exe: the command line split by the Windows rules, then one check.
#include "kestping/KestpingHost_win.h"
#include "platform/Cp932Text_win.h"
#include "settings/ProfileKeys.h"
#include "settings/RegistryProfileStore_win.h"

#include <string>
#include <vector>

namespace {

// The arguments after the program name, as code page 932 text. Split here rather than by
// the shell's CommandLineToArgvW: loading the shell would cost every run more than its echo.
std::vector<std::string> CommandLineArguments() {
    std::vector<std::string> arguments;
    for (const std::wstring& argument : SplitCommandLine(::GetCommandLineW()))
        arguments.push_back(Cp932FromWide(argument));
    return arguments;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    try {
        // The program's profile, whose mail accounts the worker's failures go through.
        CKestpingHost host(std::make_shared<CRegistryProfileStore>(ProfileKeys::kMakerKey,
                                                                   ProfileKeys::kProgramProfile));
        return RunKestping(host, CommandLineArguments());
    } catch (...) {
        // Memory ran out: nothing could be checked.
        return kKestpingDown;
    }
}
