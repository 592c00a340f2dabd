/*
 * Turns lines of the target list into MonitorTarget records and starts notices from them. Each
 * line is split once; its kind text picks the TargetKind, which decides whether probe or tcp is
 * built as well, and a PING target leaves both at their defaults. TargetNotice later copies the
 * kept texts out again.
 */
#include "monitor/MonitorTarget.h"

#include "monitor/TargetLine.h"

#include <utility>

const char* KindText(TargetKind kind) {
    switch (kind) {
    case TargetKind::kHttp:
        return kKindHttp;
    case TargetKind::kHttps:
        return kKindHttps;
    case TargetKind::kPing:
        return kKindPing;
    case TargetKind::kTcp:
        return kKindTcp;
    }
    // Reached only by a value outside the enumerators, such as one made by a cast.
    return "";
}

std::optional<MonitorTarget> ParseMonitorTarget(std::string line) {
    TargetParts parts = SplitTargetLine(line);
    MonitorTarget target;
    if (parts.kind == kKindPing) {
        target.kind = TargetKind::kPing;
    } else if (parts.kind == kKindHttp) {
        target.kind = TargetKind::kHttp;
    } else if (parts.kind == kKindHttps) {
        target.kind = TargetKind::kHttps;
    } else if (parts.kind == kKindTcp) {
        target.kind = TargetKind::kTcp;
    } else {
        return std::nullopt;
    }
    if (target.kind == TargetKind::kHttp || target.kind == TargetKind::kHttps)
        target.probe = MakeProbeTarget(parts.address, parts.port, parts.kind);
    if (target.kind == TargetKind::kTcp) target.tcp = MakeTcpTarget(parts.address, parts.port);
    target.line = std::move(line);
    // These moves give up the port and address, so they must follow the building of probe and tcp,
    // which read both.
    target.portText = std::move(parts.port);
    target.address = std::move(parts.address);
    return target;
}

std::vector<MonitorTarget> ParseMonitorTargets(std::vector<std::string> lines) {
    std::vector<MonitorTarget> targets;
    for (std::string& line : lines)
        if (std::optional<MonitorTarget> target = ParseMonitorTarget(std::move(line)))
            targets.push_back(std::move(*target));
    return targets;
}

CNotice TargetNotice(NoticeKind kind, NoticeOccasion occasion, const MonitorTarget& target) {
    CNotice notice;
    notice.kind = kind;
    notice.occasion = occasion;
    notice.line = target.line;
    notice.kindText = KindText(target.kind);
    notice.portText = target.portText;
    notice.address = target.address;
    // Uses the kindText set above. Times, cause and log switch are left for the caller to fill.
    notice.targetText = BuildTargetLine(notice.kindText, target.portText, target.address);
    return notice;
}
