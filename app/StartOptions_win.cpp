/*
 * Splits the process's wide command line and passes the arguments to ParseStartOptions as code
 * page 932 text.
 */
#include "app/StartOptions_win.h"

#include "platform/Cp932Text_win.h"
#include "platform/Handles_win.h"

#include <shellapi.h>

StartOptions ProgramStartOptions() {
    std::vector<std::string> arguments;
    int count = 0;
    CLocalMemory block(::CommandLineToArgvW(::GetCommandLineW(), &count));
    // When the split fails, no arguments are passed and the defaults apply.
    if (block) {
        const auto* argv = static_cast<const LPWSTR*>(block.Get());
        for (int i = 1; i < count; ++i) arguments.push_back(Cp932FromWide(argv[i]));
    }
    return ParseStartOptions(arguments);
}
