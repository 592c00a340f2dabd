#pragma once
// The monitoring worker: wait out the interval, make one pass over the list file, again.
// Everything outside its own logic (profile, waits, list file, log switch, probe, mail,
// message box, Kestping, result log) comes through IMonitorHost, so that a pass runs in a
// test without a window, a network or real waiting.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

class IProfileStore;

// The worker's run flag: 0 when the program loads, 1 just before the worker starts, 0 when
// the main window is destroyed. Atomic because one thread writes it while another reads it.
extern std::atomic<int> g_monitorRunning;

constexpr uint64_t kMillisecondsPerHour = 3600000;
constexpr uint64_t kMillisecondsPerMinute = 60000;
constexpr int kAttemptsPerTarget = 5;
constexpr unsigned kPauseAfterFailedAttempt = 1000;  // ms

class IMonitorHost {
public:
    virtual ~IMonitorHost() = default;

    // The settings profile: read anew every cycle (interval) and by the mail.
    virtual const IProfileStore& Profile() const = 0;
    // The interval wait. True when it ran out; false when shutdown ended it early, which is
    // the only thing that may end it early.
    virtual bool WaitInterval(uint64_t milliseconds) = 0;
    // The pause after a failed attempt.
    virtual void Pause(unsigned milliseconds) = 0;
    // True once shutdown has begun: no new pass, target, mail or message after that.
    virtual bool Stopping() const = 0;

    // The list file, read whole: either the old list or the new one, never half of each.
    virtual std::vector<std::string> ReadTargetList() = 0;
    // Check box "ログを残す。": 1 ticked, 0 not (also 0 once the window is gone).
    virtual int LogSwitch() = 0;
    virtual int ProbeHttpServer(const std::string& address, const std::string& port,
                                const std::string& kind) = 0;
    virtual void NotifyByMail(const std::string& address) = 0;
    // A message box modal to the main dialog, OK button, exclamation icon, the program's
    // name as title; returns when the user has closed it.
    virtual void ShowMessage(const std::string& text) = 0;
    virtual void RunPingProgram(const std::string& mode, const std::string& kind,
                                const std::string& address, int logFlag) = 0;
    // May throw; the pass then ends.
    virtual void WriteResultLog(int succeeded, const std::string& line) = 0;
};

// hours × 3,600,000 + minutes × 60,000, the numbers read as atoi does, in 64 bits; a
// negative total (only by editing the stored settings by hand) gives 0.
uint64_t IntervalMilliseconds(const std::string& hours, const std::string& minutes);
// The same from "TimeString" "HourString" (default "0") and "MinutesString" (default "15").
uint64_t ReadIntervalMilliseconds(const IProfileStore& profile);

// What every failure message says after the target: "のアドレスのサーバーは、落ちている可能性があります。"
extern const char kServerMayBeDown[];

// The target line followed by kServerMayBeDown: for HTTP and HTTPS
// kind + "　|　" + port + "ポート　|　" + address + ..., for PING "PING　|　" + address + ...
std::string WorkerFailureMessage(const std::string& kind, const std::string& port,
                                 const std::string& address);

// One pass over the list. Any error ends the pass silently.
void RunMonitorPass(IMonitorHost& host);

// The worker's loop: returns 0 when it finds g_monitorRunning at 0 before a wait, or when
// shutdown ends a wait.
unsigned MonitorLoop(IMonitorHost& host);
