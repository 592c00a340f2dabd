#include "monitor/DailyAccountCheck.h"

#include "mail/TrialSend.h"
#include "settings/MailAccount.h"
#include "settings/ProfileKeys.h"
#include "settings/ProfileStore.h"

#include <vector>

using namespace ProfileKeys;

uint32_t AccountCheckDay(const CMailTime& time) {
    // Each part has its own decimal places: 5 March 2024 becomes 20240000 + 300 + 5 = 20240305.
    return static_cast<uint32_t>(time.year) * 10000u + static_cast<uint32_t>(time.month) * 100u +
           static_cast<uint32_t>(time.day);
}

int RunDueAccountChecks(IAccountCheckHost& host) {
    IProfileStore& profile = host.Profile();
    if (profile.GetProfileInt(kMailSection, kDailyAccountCheck, 0) != 1) return 0;
    const uint32_t today = AccountCheckDay(host.LocalTimeNow());
    int checked = 0;
    std::vector<std::string> failed;
    for (int index = 0; index < kMailAccountCount && !host.Stopping(); ++index) {
        const std::string dayKey = MailAccountKey(kAccountCheckDay, index);
        const CMailAccount account = ReadMailAccount(profile, index);
        if (account.mailCheck == 0) continue;
        if (profile.GetProfileInt(kMailSection, dayKey.c_str(), 0) == today) continue;
        host.MailPath().TryCheck([&] {
            // The day first: a check that never returns is not tried again the same day.
            profile.WriteProfileInt(kMailSection, dayKey.c_str(), today);
            const CTrialSendResult result = host.CheckAccount(account);
            ++checked;
            if (!AccountCheckPassed(result)) failed.push_back(AccountResultLine(index, result));
        });
    }
    if (failed.empty() || host.Stopping()) return checked;
    CNotice notice;
    notice.kind = NoticeKind::kAccountCheckFailed;
    notice.lines = std::move(failed);
    notice.foundAt = host.LocalTimeNow();
    notice.logSwitch = host.LogSwitch();
    host.Notifier().Tell(notice);
    return checked;
}
