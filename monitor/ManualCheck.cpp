#include "monitor/ManualCheck.h"

#include "monitor/MonitorWorker.h"
#include "monitor/TargetLine.h"

std::string ManualSuccessMessage(const std::string& kind, const std::string& port,
                                 const std::string& address) {
    return BuildTargetLine(kind, port, address) + "のサーバーへの接続は、成功しました。";
}

std::string ManualFailureMessage(const std::string& port, const std::string& address) {
    return "(" + port + "ポート)" + address + kServerMayBeDown;
}

void RunManualCheck(IMonitorHost& host) {
    try {
        for (const std::string& line : host.ReadTargetList()) {
            const TargetParts parts = SplitTargetLine(line);
            if (parts.kind == kKindPing) {
                host.RunPingProgram("1", parts.kind, parts.address, 0);
                continue;
            }
            if (parts.kind != kKindHttp && parts.kind != kKindHttps) continue;
            std::string message;
            if (host.ProbeHttpServer(parts.address, parts.port, parts.kind) == 1) {
                message = ManualSuccessMessage(parts.kind, parts.port, parts.address);
            } else {
                host.NotifyByMail(parts.address);
                message = ManualFailureMessage(parts.port, parts.address);
            }
            host.ShowMessage(message);
        }
    } catch (...) {
        // An error ends the check silently.
    }
}
