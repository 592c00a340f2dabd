#include "monitor/PingProgram.h"

#include "text/Cp932.h"

namespace {

// Kestping's command line is built in a buffer of 260 bytes, terminating zero included.
constexpr size_t kMaxCommandLine = 259;

bool NeedsQuoting(const std::string& argument) {
    return argument.empty() || argument.find_first_of(" \t\"") != std::string::npos;
}

// The argument in double quotes, with the backslashes and quotes escaped the way
// CommandLineToArgvW reads them back. Walks by characters: a trail byte 0x5C is no backslash.
std::string QuoteArgument(const std::string& argument) {
    std::string quoted = "\"";
    size_t backslashes = 0;
    for (size_t pos = 0; pos < argument.size();) {
        const unsigned char byte = static_cast<unsigned char>(argument[pos]);
        if (IsCp932LeadByte(byte) && pos + 1 < argument.size()) {
            quoted.append(argument, pos, 2);
            backslashes = 0;
            pos += 2;
            continue;
        }
        if (byte == '\\') {
            ++backslashes;
        } else if (byte == '"') {
            quoted.append(backslashes + 1, '\\');  // double the run and escape the quote
            backslashes = 0;
        } else {
            backslashes = 0;
        }
        quoted += static_cast<char>(byte);
        ++pos;
    }
    quoted.append(backslashes, '\\');  // so the closing quote stays a quote
    quoted += '"';
    return quoted;
}

}  // namespace

bool BuildKestpingCommandLine(KestpingMode mode, const std::string& kind,
                              const std::string& address, bool logFlag, std::string& commandLine) {
    const std::string addressArgument = NeedsQuoting(address) ? QuoteArgument(address) : address;
    std::string line;
    switch (mode) {
    case KestpingMode::kPeriodic:
        line = " 0 " + kind + " " + addressArgument + (logFlag ? " 1" : " 0");
        break;
    case KestpingMode::kManual:
        line = " 1 " + kind + " " + addressArgument + " 0";
        break;
    case KestpingMode::kUnattended:
        line = " 2 " + kind + " " + addressArgument + (logFlag ? " 1" : " 0");
        break;
    case KestpingMode::kQuiet:
        line = " 3 " + kind + " " + addressArgument + " 0";
        break;
    default:
        return false;
    }
    if (line.size() > kMaxCommandLine) return false;
    commandLine = line;
    return true;
}
