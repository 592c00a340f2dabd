#pragma once
// The day's log as a channel: each notice's lines (NoticeTexts.h) in the result log of the data
// folder, dated as the notice says or when written. A line that cannot be written throws, as
// the log always has: the pass that wrote it ends there.
#include "notify/LogLineGate.h"
#include "notify/Notice.h"

#include <functional>
#include <string>

class CLogChannel final : public INoticeChannel {
public:
    // `dataFolder` gives the data folder (ending in "\") when a line is to be written, and
    // throws when there is none. `gate` (may be null) lets a line in progress finish at exit.
    CLogChannel(std::function<std::string()> dataFolder, CLogLineGate* gate)
        : m_dataFolder(std::move(dataFolder)), m_gate(gate) {}

    void Tell(const CNotice& notice, std::vector<CDeliveryFailure>& failures) override;

private:
    const std::function<std::string()> m_dataFolder;
    CLogLineGate* const m_gate;
};
