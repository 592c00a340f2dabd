#include "kestping/KestpingCheck.h"

#include "monitor/MonitorWorker.h"
#include "monitor/TargetLine.h"

#include <utility>

const char kKestpingUsage[] = "usage: Kestping.exe 0|1|2|3 PING <address> 0|1\n";

namespace {

bool IsFlag(const std::string& text) { return text == "0" || text == "1"; }

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

// The PING target as the notices name it.
CNotice PingNotice(IKestpingHost& host, const KestpingRequest& request, bool up) {
    CNotice notice;
    notice.kind = up ? NoticeKind::kAnswered : NoticeKind::kDown;
    notice.occasion = request.manual       ? NoticeOccasion::kManualCheck
                      : request.unattended ? NoticeOccasion::kUnattendedPass
                                           : NoticeOccasion::kPass;
    notice.line = PingTargetLine(request.address);
    notice.kindText = kKindPing;
    notice.address = request.address;
    notice.targetText = notice.line;
    notice.cause = up ? FailureCause::kUnknown : FailureCause::kNoEchoReply;
    notice.logSwitch = request.logFlag == 1;
    if (!up || request.unattended) notice.foundAt = host.LocalTimeNow();
    if (request.unattended) {
        // Tovrel shows the box itself, once this program has ended; the line bears the moment
        // the host was found, however long the mail before it takes.
        notice.toldElsewhere = kBoxChannel;
        const CMailTime& t = notice.foundAt;
        notice.loggedAt = LocalTime{t.year, t.month, t.day, t.hour, t.minute, t.second};
    }
    return notice;
}

void Tell(IKestpingHost& host, const CNotice& notice) {
    try {
        host.Notifier().Tell(notice);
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
    if ((!IsFlag(mode) && mode != "2" && mode != "3") || kind != kKindPing || address.empty() ||
        !IsFlag(logFlag))
        return false;
    request.manual = mode == "1";
    request.unattended = mode == "2";
    request.quiet = mode == "3";
    request.address = address;
    request.logFlag = logFlag == "1" ? 1 : 0;
    return true;
}

std::string PingTargetLine(const std::string& address) {
    return BuildTargetLine(kKindPing, std::string(), address);
}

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

int RunKestpingCheck(IKestpingHost& host, const KestpingRequest& request) {
    const bool up = request.manual ? PingHost(host, request.address, kManualEchoes, false)
                                   : PingHost(host, request.address, kAttemptsPerTarget, true);
    // Mode "3": the exit code alone; the worker tells it, through every channel it has.
    if (request.quiet) return up ? kKestpingUp : kKestpingDown;
    // Mode "0": mail, box, and the log line once the box is closed. Mode "1": the box either
    // way, the mail when down, no log line. Mode "2": mail and a log line dated when the host
    // was found down, no box: nobody may be there to close it.
    Tell(host, PingNotice(host, request, up));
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
