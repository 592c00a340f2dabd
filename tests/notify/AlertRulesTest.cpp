// The alert rules: passes in, notices out, as tables; the maintenance windows' text and clock;
// and the notifier that holds a pass's outcomes back for them.
#include "notify/AlertRules.h"
#include "notify/NoticeTexts.h"
#include "notify/Notifier.h"
#include "tests/support/RecordingChannel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

CNotice Outcome(const std::string& name, bool down) {
    CNotice notice;
    notice.kind = down ? NoticeKind::kDown : NoticeKind::kAnswered;
    notice.occasion = NoticeOccasion::kUnattendedPass;
    notice.line = notice.targetText = "HTTP　|　80ポート　|　" + name;
    notice.kindText = "HTTP";
    notice.portText = "80";
    notice.address = name;
    notice.cause = FailureCause::kRefused;
    notice.logSwitch = true;
    return notice;
}

std::string Name(const std::string& line) { return line.substr(line.rfind("　") + 2); }

// A notice in a few words: "down a", "down p [a b]", "back a", "reminder a 2 20分",
// "summary 4: a b c d", "unstable a 4".
std::string Words(const CNotice& notice) {
    switch (notice.kind) {
    case NoticeKind::kDown: {
        std::string words = "down " + notice.address;
        if (!notice.lines.empty()) {
            words += " [";
            for (size_t i = 0; i < notice.lines.size(); ++i)
                words += (i ? " " : "") + Name(notice.lines[i]);
            words += "]";
        }
        return words;
    }
    case NoticeKind::kBackUp:
        return "back " + notice.address;
    case NoticeKind::kReminder:
        return "reminder " + notice.address + " " + std::to_string(notice.count) + " " +
               DownForText(notice.downFor);
    case NoticeKind::kSummary: {
        std::string words = "summary " + std::to_string(notice.count) + ":";
        for (const std::string& line : notice.lines) {
            const size_t cause = line.find("　" + CauseWords(FailureCause::kRefused));
            words += " " + Name(line.substr(0, cause));
        }
        return words;
    }
    case NoticeKind::kUnstable:
        return "unstable " + notice.address + " " + std::to_string(notice.count);
    default:
        return "other";
    }
}

// One pass: each target's letter, D down or U up; '-' not probed. `backUps` the targets whose
// back-up notice the worker made (its own rule, without telling a change once).
struct CPass {
    std::string results;  // one letter per target of kTargets
    std::string backUps = "";
    bool quiet = false;
    int64_t minutes = -1;  // the pass's end in minutes from the first; -1: 5 after the last
};

const std::vector<std::string> kTargets = {"a", "b", "c", "d", "p", "g"};

// The notices of every pass, a pass's joined by ", ", passes apart.
std::vector<std::string> Passes(const CAlertSettings& settings, const std::vector<CPass>& passes,
                                CAlertState* kept = nullptr) {
    CAlertState state;
    std::vector<std::string> told;
    int64_t minutes = 0;
    for (size_t n = 0; n < passes.size(); ++n) {
        const CPass& pass = passes[n];
        minutes = pass.minutes >= 0 ? pass.minutes : (n == 0 ? 0 : minutes + 5);
        std::vector<CPassRecord> records;
        for (size_t i = 0; i < pass.results.size() && i < kTargets.size(); ++i) {
            if (pass.results[i] == '-') continue;
            CPassRecord record{Outcome(kTargets[i], pass.results[i] == 'D'), std::nullopt};
            if (pass.backUps.find(kTargets[i]) != std::string::npos) {
                CNotice back = record.outcome;
                back.kind = NoticeKind::kBackUp;
                record.backUp = back;
            }
            records.push_back(record);
        }
        std::string words;
        for (const CNotice& notice :
             DecidePass(settings, state, records, 1700000000 + minutes * 60, pass.quiet))
            words += (words.empty() ? "" : ", ") + Words(notice);
        told.push_back(words);
    }
    if (kept) *kept = state;
    return told;
}

CAlertSettings OnChange(bool recovery = true) {
    CAlertSettings settings;
    settings.notifyOnChange = true;
    settings.recoveryNotice = recovery;
    return settings;
}

TEST(AlertRules, WithNoRuleEveryDownTargetIsToldAtEveryPass) {
    const CAlertSettings none;
    EXPECT_FALSE(none.Any());
    EXPECT_THAT(Passes(none, {{"DU"}, {"DD"}, {"UD", "a"}}),
                ElementsAre("down a", "down a, down b", "back a, down b"));
}

TEST(AlertRules, AChangeIsToldOnceAndTheBackUpWithTheRecoveryNotice) {
    EXPECT_THAT(Passes(OnChange(), {{"D"}, {"D"}, {"D"}, {"D"}, {"D"}, {"U"}, {"U"}, {"D"}}),
                ElementsAre("down a", "", "", "", "", "back a", "", "down a"));
    // Without the back-up notice only the going down is told; the worker's own back-up is not
    // the rule's.
    EXPECT_THAT(Passes(OnChange(false), {{"D"}, {"D"}, {"U", "a"}, {"D"}}),
                ElementsAre("down a", "", "", "down a"));
    // A target that was never down has nothing to say.
    EXPECT_THAT(Passes(OnChange(), {{"U"}, {"U"}}), ElementsAre("", ""));
}

TEST(AlertRules, RemindersComeAtTheirMinutesAtMostSoManyTimes) {
    CAlertSettings settings = OnChange();
    settings.remindMinutes = 10;
    settings.remindTimes = 2;
    // Passes every 5 minutes: down at 0, reminders at 10 and 20, none at 30 or after.
    EXPECT_THAT(
        Passes(settings, {{"D"}, {"D"}, {"D"}, {"D"}, {"D"}, {"D"}, {"D"}, {"D"}}),
        ElementsAre("down a", "", "reminder a 1 10分", "", "reminder a 2 20分", "", "", ""));
    // Back up and down again: the count starts afresh.
    EXPECT_THAT(
        Passes(settings, {{"D"},
                          {"D", "", false, 10},
                          {"U", "", false, 11},
                          {"D", "", false, 12},
                          {"D", "", false, 22}}),
        ElementsAre("down a", "reminder a 1 10分", "back a", "down a", "reminder a 1 10分"));
    // A pass long after (a sleep, a clock set forward) sends one reminder, not a burst.
    EXPECT_THAT(Passes(settings, {{"D"}, {"D", "", false, 600}, {"D", "", false, 601}}),
                ElementsAre("down a", "reminder a 1 10時間", "reminder a 2 10時間1分"));
    settings.remindMinutes = 0;
    EXPECT_THAT(Passes(settings, {{"D"}, {"D", "", false, 600}}), ElementsAre("down a", ""));
}

TEST(AlertRules, MoreThanSoManyNewlyDownGoInOneSummary) {
    CAlertSettings settings;
    settings.summaryAbove = 3;
    EXPECT_THAT(Passes(settings, {{"DDDU"}, {"DDDD"}}),
                ElementsAre("down a, down b, down c", "summary 4: a b c d"));
    // With a change told once, only the newly down count.
    settings.notifyOnChange = true;
    EXPECT_THAT(Passes(settings, {{"DDUU"}, {"DDDD"}, {"UUUU"}, {"DDDDDD"}}),
                ElementsAre("down a, down b", "down c, down d", "", "summary 6: a b c d p g"));
    // 1 counts as 2, the least that makes a summary.
    settings.summaryAbove = 1;
    EXPECT_THAT(Passes(settings, {{"DD"}, {"UU"}, {"DDD"}}),
                ElementsAre("down a, down b", "", "summary 3: a b c"));
}

TEST(AlertRules, AParentDownSpeaksForItsChildrenDownInTheSamePass) {
    CAlertSettings settings;
    settings.parents = {{Outcome("a", true).line, Outcome("p", true).line},
                        {Outcome("b", true).line, Outcome("p", true).line},
                        {Outcome("c", true).line, Outcome("p", true).line}};
    //                       a  b  c  d  p
    EXPECT_THAT(Passes(settings, {{"DDDUD"}, {"DUUUU"}, {"DDUDD"}}),
                ElementsAre("down p [a b c]", "down a", "down d, down p [a b]"));
    // A grandparent speaks for the whole line below it.
    settings.parents[Outcome("p", true).line] = Outcome("g", true).line;
    EXPECT_THAT(Passes(settings, {{"DUUUDD"}, {"DUUUDU"}}),
                ElementsAre("down g [a p]", "down p [a]"));
    // With a change told once: a child that falls while its parent is down (and told) is not
    // told on its own, and it is told when the parent is back and the child is not.
    CAlertSettings once = settings;
    once.notifyOnChange = true;
    once.recoveryNotice = true;
    once.parents.erase(Outcome("p", true).line);
    EXPECT_THAT(Passes(once, {{"UUUUD"}, {"DUUUD"}, {"DUUUU"}, {"UUUUU"}}),
                ElementsAre("down p", "", "down a, back p", "back a"));
    // In a summary the children stand below their parent.
    once.summaryAbove = 2;
    EXPECT_THAT(Passes(once, {{"DDDDDD"}}), ElementsAre("summary 3: d p a b c g"));
}

TEST(AlertRules, InsideAMaintenanceWindowNothingIsToldAndWhatIsStillDownIsToldAfter) {
    // With every pass's failures told: the first pass after the window tells them.
    CAlertSettings settings;
    settings.maintenance = {{0x7F, 120, 240}};
    EXPECT_THAT(Passes(settings, {{"D", "", true}, {"UD", "a", true}, {"UD", "", false}}),
                ElementsAre("", "", "down b"));
    // With a change told once: down in the window and still down after is told once after it;
    // down and back within it is never told; back within it after a told failure is told
    // after it.
    EXPECT_THAT(Passes(OnChange(), {{"DU"}, {"UD", "", true}, {"UU", "", true}, {"UU"}, {"UU"}}),
                ElementsAre("down a", "", "", "back a", ""));
    EXPECT_THAT(Passes(OnChange(), {{"D", "", true}, {"D", "", true}, {"D"}, {"D"}}),
                ElementsAre("", "", "down a", ""));
    // A clock set back or forward inside the window changes nothing of that: each pass asks
    // whether it is quiet now, and what was told is not told again.
    EXPECT_THAT(
        Passes(
            OnChange(),
            {{"D", "", true, 0}, {"D", "", false, 600}, {"D", "", true, 2}, {"D", "", false, 3}}),
        ElementsAre("", "down a", "", ""));
}

TEST(AlertRules, ATargetThatKeepsChangingIsToldUnstableOnceThenHeldUntilSteady) {
    CAlertSettings settings = OnChange();
    settings.flapHold = true;
    std::vector<CPass> passes = {{"D"}, {"U"}, {"D"}, {"U"}, {"D"}};  // 4 changes at the 5th
    for (int i = 0; i < 6; ++i) passes.push_back({i % 2 ? "D" : "U"});
    // Then down for good: told once it has kept that state for 5 passes.
    for (int i = 0; i < 5; ++i) passes.push_back({"D"});
    CAlertState state;
    const std::vector<std::string> told = Passes(settings, passes, &state);
    EXPECT_THAT(told, ElementsAre("down a", "back a", "down a", "back a", "unstable a 4", "", "",
                                  "", "", "", "", "", "", "", "down a", ""));
    EXPECT_FALSE(state.at(Outcome("a", true).line).unstable);
    // Without the hold it is told as it changes.
    settings.flapHold = false;
    EXPECT_THAT(Passes(settings, {{"D"}, {"U"}, {"D"}, {"U"}, {"D"}}),
                ElementsAre("down a", "back a", "down a", "back a", "down a"));
}

// ---- Maintenance windows: text and clock ----

TEST(Maintenance, EntriesAreReadOrRefusedWithAMessage) {
    struct Case {
        const char* text;
        size_t windows;
        size_t problems;
    } cases[] = {
        {"", 0, 0},
        {"火 02:00-04:00", 1, 0},
        {"毎日 23:30-24:00; 月水金 12:00-13:00", 2, 0},
        {"　日土　 0:00 - 6:30 ;", 1, 0},
        {"火 25:00-26:00", 0, 1},
        {"火 12:60-13:00", 0, 1},
        {"火 10:00-10:00", 0, 1},
        {"火 24:00-01:00", 0, 1},  // 24:00 only as an end
        {"火 2:00", 0, 1},
        {"02:00-04:00", 0, 1},
        {"火火 02:00-04:00", 0, 1},
        {"曜 02:00-04:00", 0, 1},
        {"火 02:00-04:00; 水 1:2-3:4", 1, 1},
    };
    for (const Case& c : cases) {
        const CMaintenanceRead read = ReadMaintenance(c.text);
        EXPECT_EQ(read.windows.size(), c.windows) << c.text;
        EXPECT_EQ(read.problems.size(), c.problems) << c.text;
    }
    // 1 MB, or 1,000 entries: refused whole, with one message, before any entry is looked at.
    std::string many;
    for (int i = 0; i < 1000; ++i) many += "月 01:00-02:00;";
    const CMaintenanceRead thousand = ReadMaintenance(many.substr(0, kMaxMaintenanceBytes));
    EXPECT_THAT(thousand.windows, IsEmpty());
    EXPECT_EQ(thousand.problems.size(), 1u);
    const CMaintenanceRead huge = ReadMaintenance(std::string(1024 * 1024, 'x'));
    EXPECT_THAT(huge.windows, IsEmpty());
    EXPECT_EQ(huge.problems.size(), 1u);
    const CMaintenanceRead withNul = ReadMaintenance(std::string("火 02:00-04:00\0", 15));
    EXPECT_THAT(withNul.windows, IsEmpty());
    EXPECT_EQ(withNul.problems.size(), 1u);
}

TEST(Maintenance, AWindowThatCrossesMidnightBelongsToTheDayItStarts) {
    EXPECT_EQ(Weekday(2027, 1, 3), 0);  // a Sunday
    EXPECT_EQ(Weekday(2024, 2, 29), 4);
    const std::vector<CMaintenanceWindow> tuesdayNight = ReadMaintenance("火 23:00-02:00").windows;
    const std::vector<CMaintenanceWindow> backups = ReadMaintenance("火 02:00-04:00").windows;
    const std::vector<CMaintenanceWindow> wholeDay = ReadMaintenance("毎日 00:00-24:00").windows;
    struct Case {
        const std::vector<CMaintenanceWindow>* windows;
        LocalTime at;
        std::optional<int> end;
    } cases[] = {
        {&backups, {2027, 1, 5, 2, 0, 0}, 240},  // Tuesday 02:00
        {&backups, {2027, 1, 5, 3, 59, 59}, 240},
        {&backups, {2027, 1, 5, 4, 0, 0}, std::nullopt},
        {&backups, {2027, 1, 5, 1, 59, 0}, std::nullopt},
        {&backups, {2027, 1, 6, 3, 0, 0}, std::nullopt},  // Wednesday
        {&tuesdayNight, {2027, 1, 5, 23, 30, 0}, 120},
        {&tuesdayNight, {2027, 1, 6, 1, 0, 0}, 120},           // Wednesday night, Tuesday's window
        {&tuesdayNight, {2027, 1, 5, 1, 0, 0}, std::nullopt},  // Monday's night is none
        {&wholeDay, {2027, 1, 9, 12, 0, 0}, 1440},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MaintenanceEnd(*c.windows, c.at), c.end) << c.at.day << " " << c.at.hour;
    EXPECT_EQ(MaintenanceTipText(240), "メンテナンス中（～04:00）");
    EXPECT_EQ(MaintenanceTipText(1440), "メンテナンス中（～24:00）");
}

// ---- The notifier in front of the channels ----

struct CRulesFixture {
    std::vector<std::string> trace;
    bool quiet = false;
    CNotifier notifier;
    CRulesFixture() {
        for (ChannelRole role :
             {kMailChannel, kBoxChannel, kLogChannel, kTrayChannel, kOtherChannel}) {
            notifier.Add(
                role,
                std::make_shared<CRecordingChannel>(
                    role, [this](const std::string& line) { trace.push_back(line); },
                    [role](const CNotice& notice) {
                        static const char* const kRole[] = {"mail", "box", "log", "tray", "other"};
                        int bit = 0;
                        while ((1u << bit) != role) ++bit;
                        CNoticeMail mail;
                        std::string title, text;
                        const bool heard =
                            (role == kMailChannel && NoticeMail(notice, mail)) ||
                            (role == kBoxChannel && !NoticeBoxText(notice).empty()) ||
                            (role == kLogChannel && !NoticeLogLines(notice).empty()) ||
                            (role == kTrayChannel && NoticeBalloon(notice, title, text)) ||
                            role == kOtherChannel;
                        if (!heard) return std::vector<std::string>{};
                        return std::vector<std::string>{std::string(kRole[bit]) + " " +
                                                        Words(notice)};
                    }));
        }
        notifier.SetQuietFunction([this] { return quiet; });
    }
};

TEST(AlertNotifier, WithNoRuleAPassIsToldAsItGoes) {
    CRulesFixture f;
    CAlertState state;
    f.notifier.BeginPass(CAlertSettings{}, &state);
    f.notifier.Tell(Outcome("a", true));
    EXPECT_THAT(f.trace, ElementsAre("mail down a", "box down a", "log down a", "other down a"));
    f.notifier.EndPass(0);
    EXPECT_EQ(f.trace.size(), 4u);
}

TEST(AlertNotifier, WithARuleTheLogHearsAtOnceAndTheRestAtThePassEnd) {
    CRulesFixture f;
    CAlertState state;
    CAlertSettings settings;
    settings.summaryAbove = 2;
    f.notifier.BeginPass(settings, &state);
    // PING targets are then told here too, also without a channel beyond the program's own.
    CNotifier plain;
    plain.BeginPass(CAlertSettings{}, &state);
    EXPECT_FALSE(plain.TellsPingHere());
    plain.BeginPass(settings, &state);
    EXPECT_TRUE(plain.TellsPingHere());
    plain.EndPass(0);
    for (const char* name : {"a", "b", "c"}) f.notifier.Tell(Outcome(name, true));
    f.notifier.Tell(Outcome("d", false));
    EXPECT_THAT(f.trace, ElementsAre("log down a", "log down b", "log down c", "log other"));
    f.trace.clear();
    f.notifier.EndPass(0);
    EXPECT_THAT(f.trace, ElementsAre("mail summary 3: a b c", "box summary 3: a b c",
                                     "other summary 3: a b c"));
    // A notice that is no target's outcome goes at once.
    f.trace.clear();
    f.notifier.BeginPass(settings, &state);
    CNotice gap;
    gap.kind = NoticeKind::kWatchGap;
    gap.detail = "gap";
    f.notifier.Tell(gap);
    EXPECT_EQ(f.trace.size(), 3u);  // mail, log, other
    f.notifier.EndPass(0);
}

TEST(AlertNotifier, AMaintenanceWindowLeavesTheLogAlone) {
    CRulesFixture f;
    f.quiet = true;
    CNotice gap;
    gap.kind = NoticeKind::kWatchGap;
    gap.detail = "gap";
    f.notifier.Tell(gap);
    CNotice undelivered;
    undelivered.kind = NoticeKind::kDeliveryFailed;
    undelivered.logSwitch = true;
    f.notifier.Tell(undelivered);
    EXPECT_THAT(f.trace, ElementsAre("log other", "log other"));
    // The manual check is someone asking: it is answered.
    f.trace.clear();
    CNotice manual = Outcome("a", true);
    manual.occasion = NoticeOccasion::kManualCheck;
    f.notifier.Tell(manual);
    EXPECT_THAT(f.trace, ElementsAre("mail down a", "box down a", "other down a"));
}

}  // namespace
