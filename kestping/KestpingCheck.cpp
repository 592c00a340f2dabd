/*
 * Turns a raw command line into one checked PING request, runs it, and gives back the process exit
 * code. SplitCommandLine cuts the line into arguments, which the caller converts before
 * RunKestping validates them and hands the request to RunKestpingCheck. That picks one of three
 * sequences of ping, mail, box and log. Every effect goes through the host interface; the request
 * is only read once parsed.
 */
#include "kestping/KestpingCheck.h"

#include "monitor/ManualCheck.h"
#include "monitor/MonitorWorker.h"
#include "monitor/TargetLine.h"

#include <utility>

const char kKestpingUsage[] = "usage: Kestping.exe 0|1|2 PING <address> 0|1\n";

namespace {

bool IsFlag(const std::string& text) { return text == "0" || text == "1"; }

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

// The mail names the address, and below it the PING line and the moment it was found down.
void MailFailure(IKestpingHost& host, const std::string& address) {
    host.NotifyByMail(address, {PingTargetLine(address), host.LocalTimeNow()});
}

// Does nothing unless the request asks for a log. An exception from the host stops here, so the
// exit code still tells what the ping found.
void WriteLogLine(IKestpingHost& host, const KestpingRequest& request, bool up) {
    if (request.logFlag != 1) return;
    try {
        host.WriteResultLog(up ? 1 : 0, PingTargetLine(request.address));
    } catch (...) {
        // A line that cannot be written is lost, as the worker's would be.
    }
}

}  // namespace

std::vector<std::wstring> SplitCommandLine(const std::wstring& commandLine) {
    std::vector<std::wstring> arguments;
    size_t at = 0;
    const size_t end = commandLine.size();
    // The program name: no escapes in it.
    if (at < end && commandLine[at] == L'"') {
        const size_t closing = commandLine.find(L'"', at + 1);
        // Without a closing quote the whole line counts as program name and no arguments are left.
        at = closing == std::wstring::npos ? end : closing + 1;
    } else {
        while (at < end && !IsBlank(commandLine[at])) ++at;
    }
    for (;;) {
        while (at < end && IsBlank(commandLine[at])) ++at;
        // Checked after the blanks are skipped, so trailing blanks add no empty argument. An
        // explicit "" still yields one.
        if (at >= end) return arguments;
        std::wstring argument;
        bool quoted = false;
        // Blanks end the argument only outside a group; a group left open runs to the end of the
        // line.
        while (at < end && (quoted || !IsBlank(commandLine[at]))) {
            const wchar_t c = commandLine[at];
            if (c == L'\\') {
                size_t backslashes = 0;
                while (at < end && commandLine[at] == L'\\') ++backslashes, ++at;
                if (at < end && commandLine[at] == L'"') {
                    // Three backslashes and a quote give one backslash and a literal quote. After
                    // two, the quote is not consumed here: the next round handles it as a grouping
                    // quote.
                    argument.append(backslashes / 2, L'\\');
                    if (backslashes % 2 == 1) {
                        argument += L'"';
                        ++at;
                    }
                } else {
                    argument.append(backslashes, L'\\');
                }
            } else if (c == L'"') {
                // Example: "a""b c" splits into a"b and c, because the doubled quote also closes
                // the group and the blank then separates.
                if (quoted && at + 1 < end && commandLine[at + 1] == L'"') {
                    argument += L'"';
                    quoted = false;
                    at += 2;
                } else {
                    quoted = !quoted;
                    ++at;
                }
            } else {
                argument += c;
                ++at;
            }
        }
        arguments.push_back(std::move(argument));
    }
}

bool ParseKestpingArguments(const std::vector<std::string>& arguments, KestpingRequest& request) {
    if (arguments.size() != 4) return false;
    const std::string& mode = arguments[0];
    const std::string& kind = arguments[1];
    const std::string& address = arguments[2];
    const std::string& logFlag = arguments[3];
    // All checks come before the first assignment, so a rejected command line leaves the request
    // untouched.
    if ((!IsFlag(mode) && mode != "2") || kind != kKindPing || address.empty() || !IsFlag(logFlag))
        return false;
    request.manual = mode == "1";
    request.unattended = mode == "2";
    request.address = address;
    request.logFlag = logFlag == "1" ? 1 : 0;
    return true;
}

std::string PingTargetLine(const std::string& address) {
    return BuildTargetLine(kKindPing, std::string(), address);
}

std::string PingWorkerDownMessage(const std::string& address) {
    return WorkerFailureMessage(kKindPing, std::string(), address);
}

std::string PingManualUpMessage(const std::string& address) {
    return ManualSuccessMessage(kKindPing, std::string(), address);
}

std::string PingManualDownMessage(const std::string& address) { return address + kServerMayBeDown; }

// Resolve must come first, since Echo sends to the address it found. An unresolved name counts as
// down without any echo or pause.
bool PingHost(IKestpingHost& host, const std::string& address, int echoes, bool pauseAfterFailure) {
    if (!host.Resolve(address)) return false;
    for (int echo = 0; echo < echoes; ++echo) {
        if (host.Echo(kEchoWaitMilliseconds)) return true;
        // The pause also follows the last failed echo, just before the result is returned.
        if (pauseAfterFailure) host.Pause(kPauseAfterFailedAttempt);
    }
    return false;
}

// The manual check returns before any logging, whatever the log flag says.
int RunKestpingCheck(IKestpingHost& host, const KestpingRequest& request) {
    const std::string& address = request.address;
    if (request.manual) {
        if (PingHost(host, address, kManualEchoes, false)) {
            host.ShowMessage(PingManualUpMessage(address));
            return kKestpingUp;
        }
        MailFailure(host, address);
        host.ShowMessage(PingManualDownMessage(address));
        return kKestpingDown;
    }
    const bool up = PingHost(host, address, kAttemptsPerTarget, true);
    if (request.unattended) {
        // Nobody may be there to close a box: the line is written when the host is found down,
        // then the mail goes, and the exit code tells Tovrel, which shows the box.
        WriteLogLine(host, request, up);
        if (!up) MailFailure(host, address);
        return up ? kKestpingUp : kKestpingDown;
    }
    // The worker's order: mail, box, then the log line once the box is closed.
    if (!up) {
        // The mail goes first because ShowMessage blocks until the user closes the box.
        MailFailure(host, address);
        host.ShowMessage(PingWorkerDownMessage(address));
    }
    WriteLogLine(host, request, up);
    return up ? kKestpingUp : kKestpingDown;
}

int RunKestping(IKestpingHost& host, const std::vector<std::string>& arguments) {
    KestpingRequest request;
    if (!ParseKestpingArguments(arguments, request)) {
        host.WriteError(kKestpingUsage);
        return kKestpingBadCommandLine;
    }
    return RunKestpingCheck(host, request);
}
