#pragma once
// Kestping.exe, the PING companion of Tovrel.exe: one check of one host, started by the
// worker (mode "0"), the manual check (mode "1"), the worker of the unattended mode (mode "2")
// or a worker that tells the outcome itself (mode "3") with " <mode> PING <address> <log flag>".
// The decisions live here, portable; the echo comes in through IKestpingHost, and what is told
// goes to its notifier (mail, box, log), so that every sequence runs in a test without a
// network or a window.
#include "mail/SmtpMessage.h"
#include "notify/Notifier.h"

#include <string>
#include <vector>

constexpr int kKestpingUp = 0;
constexpr int kKestpingDown = 1;
constexpr int kKestpingBadCommandLine = 2;

constexpr int kManualEchoes = 3;  // the worker sends kAttemptsPerTarget
constexpr unsigned kEchoWaitMilliseconds = 1000;

// The one line written to standard error for a bad command line.
extern const char kKestpingUsage[];

struct KestpingRequest {
    bool manual = false;      // mode "1"; mode "0" is the periodic worker
    bool unattended = false;  // mode "2": the worker's check without a box, which Tovrel shows
    bool quiet = false;       // mode "3": the worker's echoes alone; Tovrel tells the outcome
    std::string address;
    int logFlag = 0;
};

// The arguments after the program name in a command line as GetCommandLineW gives it, split
// as the shell's CommandLineToArgvW splits it: blanks and tabs separate; double quotes group,
// and "" inside a group is one quote that ends the group; 2n backslashes before a quote are n
// backslashes and the quote groups, 2n + 1 are n backslashes and a quote; other backslashes
// are themselves. The program name ends at the first blank, or if it starts with a quote, at
// the next quote.
std::vector<std::wstring> SplitCommandLine(const std::wstring& commandLine);

// The four arguments after the program name, exactly: mode "0" to "3", kind "PING", an
// address that is not empty, log flag "0" or "1".
bool ParseKestpingArguments(const std::vector<std::string>& arguments, KestpingRequest& request);

// The target line as it stands in the list: "PING　|　" + address.
std::string PingTargetLine(const std::string& address);
class IKestpingHost {
public:
    virtual ~IKestpingHost() = default;

    // Looks the address up, within a bound; false when it does not resolve.
    virtual bool Resolve(const std::string& address) = 0;
    // One echo request to the address found; true when its reply came within the wait.
    virtual bool Echo(unsigned waitMilliseconds) = 0;
    virtual void Pause(unsigned milliseconds) = 0;
    // The local time now: the failure's time in the mail.
    virtual CMailTime LocalTimeNow() = 0;
    // Where the outcome is told: the failure mail through every enabled account of Tovrel's
    // profile, the box (OK button, exclamation icon, title "Tovrel", brought to the front,
    // returning once closed) and the day's result log of the shared data folder.
    virtual CNotifier& Notifier() = 0;
    virtual void WriteError(const std::string& text) = 0;
};

// Up to `echoes` requests; the first reply means up. With `pauseAfterFailure` every failed
// request is followed by the worker's pause, as its HTTP attempts are.
bool PingHost(IKestpingHost& host, const std::string& address, int echoes, bool pauseAfterFailure);

// The whole program for a checked request: the exit code, kKestpingUp or kKestpingDown.
int RunKestpingCheck(IKestpingHost& host, const KestpingRequest& request);

// From the arguments after the program name: the usage line and kKestpingBadCommandLine for
// a bad command line, with nothing shown, mailed or logged; otherwise the check.
int RunKestping(IKestpingHost& host, const std::vector<std::string>& arguments);
