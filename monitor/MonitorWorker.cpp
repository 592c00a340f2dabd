#include "monitor/MonitorWorker.h"

#include "monitor/TargetLine.h"
#include "text/DecimalText.h"
#include "settings/ProfileKeys.h"
#include "settings/ProfileStore.h"

std::atomic<int> g_monitorRunning{0};

uint64_t IntervalMilliseconds(const std::string& hours, const std::string& minutes) {
    const int64_t total = static_cast<int64_t>(LeadingDecimal(hours)) * kMillisecondsPerHour +
                          static_cast<int64_t>(LeadingDecimal(minutes)) * kMillisecondsPerMinute;
    return total < 0 ? 0 : static_cast<uint64_t>(total);
}

uint64_t ReadIntervalMilliseconds(const IProfileStore& profile) {
    using namespace ProfileKeys;
    return IntervalMilliseconds(
        profile.GetProfileString(kIntervalSection, kHours, kDefaultHours),
        profile.GetProfileString(kIntervalSection, kMinutes, kDefaultMinutes));
}

const char kServerMayBeDown[] = "のアドレスのサーバーは、落ちている可能性があります。";

std::string WorkerFailureMessage(const std::string& kind, const std::string& port,
                                 const std::string& address) {
    return BuildTargetLine(kind, port, address) + kServerMayBeDown;
}

namespace {

bool IsHttpKind(const std::string& kind) { return kind == kKindHttp || kind == kKindHttps; }

// Returns false when shutdown cut the target short; its outcome is then dropped whole.
bool CheckHttpTarget(IMonitorHost& host, const std::string& line, const TargetParts& parts,
                     int logFlag) {
    int result = 0;
    for (int attempt = 0; attempt < kAttemptsPerTarget; ++attempt) {
        result = host.ProbeHttpServer(parts.address, parts.port, parts.kind);
        if (result == 1) break;
        host.Pause(kPauseAfterFailedAttempt);
        if (host.Stopping()) return false;
    }
    if (result != 1) {
        host.NotifyByMail(parts.address);
        if (host.Stopping()) return false;
        host.ShowMessage(WorkerFailureMessage(parts.kind, parts.port, parts.address));
    }
    if (logFlag == 1) host.WriteResultLog(result == 1 ? 1 : 0, line);
    return true;
}

}  // namespace

void RunMonitorPass(IMonitorHost& host) {
    try {
        const int logFlag = host.LogSwitch();
        const std::vector<std::string> lines = host.ReadTargetList();
        for (const std::string& line : lines) {
            if (host.Stopping()) return;
            const TargetParts parts = SplitTargetLine(line);
            if (parts.kind == kKindPing) {
                host.RunPingProgram("0", parts.kind, parts.address, logFlag);
            } else if (IsHttpKind(parts.kind)) {
                if (!CheckHttpTarget(host, line, parts, logFlag)) return;
            }
        }
    } catch (...) {
        // An error ends the pass silently; the next one starts from the first line again.
    }
}

unsigned MonitorLoop(IMonitorHost& host) {
    for (;;) {
        if (g_monitorRunning.load() == 0) return 0;
        uint64_t interval = 0;
        try {
            interval = ReadIntervalMilliseconds(host.Profile());
        } catch (...) {
            // A profile that cannot be read gives the defaults.
            interval =
                IntervalMilliseconds(ProfileKeys::kDefaultHours, ProfileKeys::kDefaultMinutes);
        }
        if (!host.WaitInterval(interval)) return 0;
        if (host.Stopping()) return 0;
        RunMonitorPass(host);
    }
}
