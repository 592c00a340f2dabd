// Kestping.exe: the command line split by the Windows rules, then one check.
#include "kestping/KestpingHost_win.h"
#include "platform/Cp932Text_win.h"
#include "platform/Handles_win.h"
#include "settings/ProfileKeys.h"
#include "settings/RegistryProfileStore_win.h"

#include <shellapi.h>

#include <string>
#include <vector>

namespace {

// The arguments after the program name, as code page 932 text.
std::vector<std::string> CommandLineArguments() {
    std::vector<std::string> arguments;
    int count = 0;
    CLocalMemory block(::CommandLineToArgvW(::GetCommandLineW(), &count));
    if (!block) return arguments;
    const auto* argv = static_cast<const LPWSTR*>(block.Get());
    for (int i = 1; i < count; ++i) arguments.push_back(Cp932FromWide(argv[i]));
    return arguments;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    try {
        // The program's profile, whose mail accounts the worker's failures go through.
        CKestpingHost host(std::make_unique<CRegistryProfileStore>(ProfileKeys::kMakerKey,
                                                                   ProfileKeys::kProgramProfile));
        return RunKestping(host, CommandLineArguments());
    } catch (...) {
        // Memory ran out: nothing could be checked.
        return kKestpingDown;
    }
}
