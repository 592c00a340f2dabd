#pragma once
// One line of the target list, read once, where the list is read: what the worker and the
// manual check work on and hand on, so that no one parses a line again.
#include "monitor/ProbeTarget.h"
#include "notify/Notice.h"

#include <optional>
#include <string>
#include <vector>

enum class TargetKind { kHttp, kHttps, kPing, kTcp };

struct MonitorTarget {
    TargetKind kind = TargetKind::kHttp;
    std::string line;      // exactly as read from the file: the log line
    std::string portText;  // the port as it stands in the line (empty for PING): the messages
    std::string address;   // server and path, or the host: the mail, the messages, Kestping
    ProbeTarget probe;     // HTTP and HTTPS: server, request target, port number, secure
    TcpTarget tcp;         // TCP: host and port
};

// "HTTP", "HTTPS", "PING" or "TCP".
const char* KindText(TargetKind kind);

// The reading rule (SplitTargetLine) and, for HTTP and HTTPS, where the probe goes
// (MakeProbeTarget), for TCP where the connection goes (MakeTcpTarget). Nothing for a line of any other kind, or without "|".
std::optional<MonitorTarget> ParseMonitorTarget(std::string line);

// The lines of known kinds, in file order; the others are passed over. The lines move into
// their targets, so a long list is not held twice.
std::vector<MonitorTarget> ParseMonitorTargets(std::vector<std::string> lines);

// A notice of `kind` about `target`, its target fields filled (the line as listed, kind, port,
// address, and the target as the boxes name it).
CNotice TargetNotice(NoticeKind kind, NoticeOccasion occasion, const MonitorTarget& target);
