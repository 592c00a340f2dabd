// The chat and webhook destinations through the real Tovrel.exe and the chat peer
// (tests/peers/chat_peer.py), which checks each post as its service would: every service in
// the default mode with a PING target told through Kestping.exe's mode 3; the hostile
// services in the unattended mode, each post bounded and told as a delivery failure; the
// window "通知先" with its refusals, its protected store and its test button. The window's
// case types its keys and tokens, and the scan after it (no-clear-tokens.sh) looks for them in
// clear in the test's prefix.
#include "tests/app/UiDriver_win.h"
#include "tests/kestping/KestpingRun_win.h"
#include "tests/support/TlsPeer_win.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace uidriver;
using nlohmann::json;

namespace {

std::string U(const std::wstring& text) { return Utf8(text); }
std::wstring W(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

const std::wstring kRefused = L"HTTP　|　18089ポート　|　127.0.0.1";
const std::wstring kDropped = L"PING　|　127.0.0.9";
// A target whose line holds what JSON and forms must escape: quotes, a backslash, <, >, &, and
// Japanese.
const std::wstring kOdd = L"HTTP　|　18089ポート　|　127.0.0.1/\"q\"\\b<x>&y/例え";
const std::string kOddUtf8 = u8"HTTP　|　18089ポート　|　127.0.0.1/\"q\"\\b<x>&y/例え";
const std::string kGood = "https://localhost:18710";

enum : int {
    kOptions = 1041,
    kExit = 1010,
    kOptionClose = 1050,
    kOptionChannels = 1057,
    kNumber = 1201,
    kKind = 1202,
    kUrl = 1203,
    kToken = 1204,
    kHost = 1205,
    kWarning = 1206,
    kTest = 1207,
    kResult = 1208,
    kChannelClose = 1209,
    kNoticeFirst = 1210,
};

// A key of this run, as a service puts it in its webhook's address: random enough that a find
// in a file can only be ours.
std::string Key(const char* prefix) {
    static unsigned counter = 0;
    char text[64];
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    snprintf(text, sizeof text, "%s%08lx%08lx%04x", prefix, GetCurrentProcessId(),
             static_cast<unsigned long>(now.LowPart), ++counter);
    return text;
}

// What the chat peer recorded, each post as a JSON object.
std::vector<json> Posts() {
    std::vector<json> posts;
    const std::string text = tlspeer::ReadWhole(tlspeer::PeerDir() + "chat\\posts.jsonl");
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        json value = json::parse(text.substr(start, end - start), nullptr, false);
        if (!value.is_discarded()) posts.push_back(std::move(value));
        start = end + 1;
    }
    return posts;
}

std::vector<json> PostsOf(const std::string& service) {
    std::vector<json> found;
    for (const json& post : Posts())
        if (post.value("service", "") == service) found.push_back(post);
    return found;
}

bool Holds(const json& post, const std::string& part) {
    return post.value("text", "").find(part) != std::string::npos;
}

// A destination stored as the profile's plain string values, as a hand or an older version
// may leave them; the program reads them as the values themselves.
void StoreDestination(int n, int kind, const std::string& url, const std::string& token = "",
                      DWORD notices = 0x3FF) {
    const std::wstring digit = std::to_wstring(n);
    ASSERT_TRUE(profile::SetDword(L"Notify", (L"ChannelKind" + digit).c_str(), kind));
    ASSERT_TRUE(profile::SetString(L"Notify", (L"ChannelUrl" + digit).c_str(), W(url)));
    ASSERT_TRUE(profile::SetString(L"Notify", (L"ChannelToken" + digit).c_str(), W(token)));
    ASSERT_TRUE(profile::SetDword(L"Notify", (L"ChannelNotices" + digit).c_str(), notices));
}

class ChatChannels : public ::testing::Test {
protected:
    void SetUp() override {
        ResetState();
        ASSERT_TRUE(tlspeer::TrustAuthorityFile(tlspeer::PeerDir() + "chat\\ca.der"));
        CreateDirectoryW(DataFolder().c_str(), nullptr);
        ASSERT_TRUE(profile::SetString(L"TimeString", L"HourString", L"0"));
        ASSERT_TRUE(profile::SetString(L"TimeString", L"MinutesString", L"0"));
    }
    void TearDown() override {
        m_app.reset();
        ResetState();
    }
    void List(const std::vector<std::wstring>& lines) { ASSERT_TRUE(WriteTargetList(lines)); }
    void Start(bool withRealKestping) {
        CTovrelProcess::Options options;
        if (withRealKestping) options.kestping = KestpingExePath();
        m_app = std::make_unique<CTovrelProcess>(options);
        ASSERT_TRUE(m_app->Start()) << m_app->Error();
        ASSERT_NE(m_app->WaitMainWindow(30000), nullptr);
    }
    std::unique_ptr<CTovrelProcess> m_app;
};

// Teams, Slack, Google Chat, Discord and Chatwork in the default mode: each hears the HTTP
// target and the PING target (Kestping.exe in mode 3, told here) once their boxes are read.
TEST_F(ChatChannels, EveryServiceGetsTheNoticeAsItReadsItInTheDefaultMode) {
    List({kRefused, kDropped, kOdd});
    StoreDestination(1, 1, kGood + "/teams/" + Key("ck-"));
    StoreDestination(2, 2, kGood + "/slack/" + Key("ck-"));
    StoreDestination(3, 3, kGood + "/gchat/" + Key("ck-"));
    StoreDestination(4, 4, kGood + "/discord/" + Key("ck-"));
    StoreDestination(5, 5, kGood + "/chatwork/v2/rooms/42/messages", Key("ct-"));
    ASSERT_NO_FATAL_FAILURE(Start(true));
    const std::vector<std::string> services = {"teams", "slack", "gchat", "discord", "chatwork"};
    const auto allHeardBoth = [&] {
        for (const std::string& service : services) {
            bool http = false, ping = false, odd = false;
            for (const json& post : PostsOf(service)) {
                http |= Holds(post, "127.0.0.1");
                ping |= Holds(post, "127.0.0.9");
                odd |= Holds(post, u8"例え");
            }
            if (!http || !ping || !odd) return false;
        }
        return true;
    };
    // The boxes hold the pass until read, as they always have: read them as they come.
    const bool heard = WaitUntil(
        [&] {
            for (HWND box : m_app->MessageBoxes()) PostMessageW(box, WM_COMMAND, IDOK, 0);
            return allHeardBoth();
        },
        120000, 250);
    ASSERT_TRUE(heard) << Posts().size() << " posts";
    for (const std::string& service : services) {
        SCOPED_TRACE(service);
        for (const json& post : PostsOf(service)) {
            EXPECT_EQ(post["problems"], json::array()) << post.dump();
            EXPECT_EQ(post["port"], 18710);
        }
    }
    const json teams = PostsOf("teams").front();
    ASSERT_TRUE(teams["card"].is_array());
    EXPECT_EQ(teams["card"][0].get<std::string>().rfind(u8"【停止】", 0), 0u) << teams.dump();
    EXPECT_TRUE(PostsOf("chatwork").front()["token"].get<bool>());
    // The odd line reached each as it is, Slack's <, > and & escaped as Slack asks.
    for (const std::string& service : {"teams", "gchat", "discord", "chatwork"}) {
        bool whole = false;
        for (const json& post : PostsOf(service)) whole |= Holds(post, kOddUtf8);
        EXPECT_TRUE(whole) << service;
    }
    bool escaped = false;
    for (const json& post : PostsOf("slack")) escaped |= Holds(post, "&lt;x&gt;&amp;y");
    EXPECT_TRUE(escaped);
    // Kestping.exe, in mode 3, showed no box of its own: every box was the program's.
    EXPECT_TRUE(TopWindowsOf(0, L"#32770", kMessageTitle).size() <= m_app->MessageBoxes().size());
}

// The webhook over http:// with a bearer token hears the program's notices and the other
// destinations' failures; each hostile service is bounded and told once a post fails.
TEST_F(ChatChannels, HostileServicesAreBoundedAndToldAsDeliveryFailures) {
    ASSERT_TRUE(profile::SetDword(L"Options", L"Unattended", 1));
    ASSERT_TRUE(profile::SetDword(L"LogStrings", L"IsWriteLog", 1));
    ASSERT_TRUE(smtppeer::ConfigureAccount(1, L"ops@example.test", L"tovrel@example.test"));
    const size_t mailBefore = smtppeer::SavedMail().size();
    const std::vector<std::vector<std::string>> groups = {
        {kGood + "/hostile/silent", kGood + "/hostile/trickle", kGood + "/hostile/huge",
         kGood + "/hostile/redirect"},
        {kGood + "/hostile/error", kGood + "/hostile/garbage",
         "https://localhost:18712/slack/" + Key("ck-"),
         "https://localhost:18713/slack/" + Key("ck-")},
    };
    for (const std::vector<std::string>& group : groups) {
        SCOPED_TRACE(group[0]);
        ResetState();
        ASSERT_TRUE(profile::SetDword(L"Options", L"Unattended", 1));
        ASSERT_TRUE(profile::SetDword(L"LogStrings", L"IsWriteLog", 1));
        ASSERT_TRUE(smtppeer::ConfigureAccount(1, L"ops@example.test", L"tovrel@example.test"));
        ASSERT_TRUE(profile::SetString(L"TimeString", L"HourString", L"0"));
        ASSERT_TRUE(profile::SetString(L"TimeString", L"MinutesString", L"0"));
        CreateDirectoryW(DataFolder().c_str(), nullptr);
        List({kRefused, kOdd});
        const size_t postsBefore = Posts().size();
        StoreDestination(1, 6, "http://127.0.0.1:18711/webhook/" + Key("ck-"), Key("cb-"));
        for (size_t i = 0; i < group.size(); ++i)
            StoreDestination(static_cast<int>(i) + 2, 2, group[i]);
        ASSERT_NO_FATAL_FAILURE(Start(false));
        // Each hostile destination's failure reaches the webhook as a "delivery" event, and both
        // targets' notices come after them.
        std::set<std::string> told;
        bool oddTold = false;
        const bool allTold = WaitUntil(
            [&] {
                const std::vector<json> posts = Posts();
                for (size_t i = postsBefore; i < posts.size(); ++i) {
                    const json& post = posts[i];
                    if (post.value("service", "") != "webhook") continue;
                    oddTold |= post.value("target", "") == kOddUtf8;
                    if (post.value("event", "") != "delivery") continue;
                    for (int n = 2; n <= 5; ++n)
                        if (Holds(post, u8"通知先" + std::to_string(n)))
                            told.insert(std::to_string(n));
                }
                return told.size() == group.size() && oddTold;
            },
            90000, 250);
        EXPECT_TRUE(allTold) << told.size() << " of " << group.size() << " told";
        // The mail went on meanwhile, pass after pass.
        EXPECT_GE(smtppeer::SavedMail().size(), mailBefore + 2);
        // The webhook's own posts were right, over http://, with the bearer.
        const std::vector<json> posts = Posts();
        bool down = false, odd = false;
        for (size_t i = postsBefore; i < posts.size(); ++i) {
            const json& post = posts[i];
            if (post.value("service", "") != "webhook") continue;
            EXPECT_EQ(post["problems"], json::array()) << post.dump();
            EXPECT_EQ(post["port"], 18711);
            EXPECT_TRUE(post["bearer"].get<bool>());
            down |= post.value("event", "") == "down" && post.value("address", "") == "127.0.0.1";
            odd |= post.value("event", "") == "down" && post.value("target", "") == kOddUtf8;
        }
        EXPECT_TRUE(down);
        EXPECT_TRUE(odd);
        // The day's log names each destination that failed, never its address.
        size_t undelivered = 0;
        for (const std::string& line : TodayLogLines()) {
            if (line.find(Cp932(L"[未達] 通知先")) == std::string::npos) continue;
            ++undelivered;
            EXPECT_EQ(line.find("localhost:"), std::string::npos) << U(FromCp932(line));
            EXPECT_EQ(line.find("ck-"), std::string::npos) << U(FromCp932(line));
        }
        EXPECT_GE(undelivered, group.size());
        // At exit the posts still waiting get their bound, not more.
        ASSERT_TRUE(PostClick(m_app->Control(kExit)));
        EXPECT_TRUE(m_app->WaitExit(20000)) << "not ended within 20 s";
        m_app.reset();
    }
    // Every hostile answer ended with the post's bound: 15 s, with the peer's own second.
    const std::string streams = tlspeer::ReadWhole(tlspeer::PeerDir() + "chat\\streams.log");
    for (const char* mode : {"silent", "trickle", "huge", "redirect", "error", "garbage"})
        EXPECT_NE(streams.find(std::string(mode) + " "), std::string::npos) << mode;
    for (size_t at = streams.find("open="); at != std::string::npos;
         at = streams.find("open=", at + 1)) {
        EXPECT_LE(std::stod(streams.substr(at + 5)), 20.0) << streams;
    }
}

// Kestping.exe started on its own tells its destinations too, in the modes that tell; its
// quiet mode, which Tovrel uses while a destination is set up, only pings.
TEST_F(ChatChannels, KestpingTellsTheDestinationsInItsTellingModesAlone) {
    StoreDestination(1, 3, kGood + "/gchat/" + Key("ck-"));
    struct Case {
        const wchar_t* commandLine;
        bool posted;
    };
    const Case cases[] = {{L" 3 PING 127.0.0.9 0", false}, {L" 2 PING 127.0.0.9 0", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(U(c.commandLine));
        const size_t before = PostsOf("gchat").size();
        CKestpingRun run;
        ASSERT_TRUE(run.Start(c.commandLine));
        const auto code = run.WaitExit(60000);
        ASSERT_TRUE(code.has_value()) << "still running";
        EXPECT_EQ(*code, 1u);
        // Its post went before it ended: at exit the waiting posts get their 2 s.
        const std::vector<json> posts = PostsOf("gchat");
        ASSERT_EQ(posts.size(), before + (c.posted ? 1 : 0));
        if (c.posted) {
            EXPECT_EQ(posts.back()["problems"], json::array());
            EXPECT_TRUE(Holds(posts.back(), "127.0.0.9"));
        }
    }
}

class ChatChannelsWindow : public ChatChannels {
protected:
    HWND OpenChannels() {
        EXPECT_TRUE(PostClick(m_app->Control(kOptions)));
        m_options = m_app->WaitTopWindow(L"#32770", L"オプション設定", 10000);
        if (!m_options) return nullptr;
        EXPECT_TRUE(PostClick(GetDlgItem(m_options, kOptionChannels)));
        return m_app->WaitTopWindow(L"#32770", L"通知先", 10000);
    }
    std::string ClickForMessage(HWND button) {
        EXPECT_TRUE(PostClick(button));
        const auto shown = m_app->AnswerMessageBox(10000);
        return shown ? U(shown->text) : "<none>";
    }
    HWND m_options = nullptr;
};

// The window refuses what may not be posted to, stores the keys protected, and its test button
// posts to the destination as typed and says how it went.
TEST_F(ChatChannelsWindow, RefusesStoresProtectedAndTestsAsTyped) {
    // No target fails until the window is closed: the only boxes are the window's.
    List({});
    ASSERT_TRUE(profile::SetDword(L"Options", L"Unattended", 1));
    ASSERT_NO_FATAL_FAILURE(Start(false));
    HWND window = OpenChannels();
    ASSERT_NE(window, nullptr) << "no window 通知先";
    EXPECT_EQ(GetWindow(window, GW_OWNER), m_options);
    const auto item = [&](int id) { return GetDlgItem(window, id); };
    EXPECT_EQ(ComboItems(item(kNumber)).size(), 5u);
    EXPECT_EQ(ComboItems(item(kKind)).size(), 7u);
    EXPECT_EQ(ComboSelection(item(kKind)), 0);
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(IsChecked(item(kNoticeFirst + i))) << i;

    // What may not be posted to is refused with its reason; nothing is stored.
    struct Case {
        int kind;
        std::string url;
        std::string token;
        const char* words;
    };
    const std::vector<Case> cases = {
        {2, "http://hooks.example.test/x", "", "https:// で始まるURL"},
        {2, "https://hooks.example.test/" + std::string(2048, 'a'), "", "2,048バイト"},
        {3, "https://chat.example.test/a b", "", "空白"},
        {4, "https://x.example.test/a\r\nX-Evil: 1", "", "改行"},
        {5, kGood + "/chatwork/v2/rooms/42/messages", "", "APIトークンを入力"},
        {6, "ftp://x.example.test/", "", "https:// か http://"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words);
        ASSERT_TRUE(ChooseComboItem(item(kKind), c.kind));
        ASSERT_TRUE(SetWindowTextTo(item(kUrl), W(c.url)));
        ASSERT_TRUE(SetWindowTextTo(item(kToken), W(c.token)));
        const std::string shown = ClickForMessage(item(kChannelClose));
        EXPECT_NE(shown.find(U(FromCp932(c.words))), std::string::npos) << shown;
        EXPECT_TRUE(IsWindow(window));
        EXPECT_FALSE(profile::Get(L"Notify", L"ChannelKind1"));
    }

    // The webhook may use http://, with a warning; the host alone is shown, never the key.
    const std::string hookKey = Key("ck-");
    ASSERT_TRUE(ChooseComboItem(item(kKind), 6));
    ASSERT_TRUE(SetWindowTextTo(item(kUrl), W("http://127.0.0.1:18711/webhook/" + hookKey)));
    EXPECT_TRUE(WaitUntil([&] { return !WindowText(item(kWarning)).empty(); }, 5000));
    EXPECT_EQ(U(WindowText(item(kHost))), U(L"送り先：127.0.0.1"));
    const std::string bearer = Key("cb-");
    ASSERT_TRUE(SetWindowTextTo(item(kToken), W(bearer)));
    ASSERT_TRUE(Click(item(kNoticeFirst + 1)));  // not "back up"

    // Destination 2: Chatwork, and its test post, as typed.
    ASSERT_TRUE(ChooseComboItem(item(kNumber), 1));
    EXPECT_EQ(U(WindowText(item(kUrl))), "");
    const std::string chatworkToken = Key("ct-");
    ASSERT_TRUE(ChooseComboItem(item(kKind), 5));
    ASSERT_TRUE(SetWindowTextTo(item(kUrl), W(kGood + "/chatwork/v2/rooms/42/messages")));
    ASSERT_TRUE(SetWindowTextTo(item(kToken), W(chatworkToken)));
    ASSERT_TRUE(Click(item(kTest)));
    EXPECT_TRUE(WaitUntil(
        [&] { return U(WindowText(item(kResult))).find(U(L"届きました")) != std::string::npos; },
        20000))
        << U(WindowText(item(kResult)));
    ASSERT_FALSE(PostsOf("chatwork").empty());
    EXPECT_EQ(PostsOf("chatwork").back()["problems"], json::array());
    EXPECT_NE(PostsOf("chatwork").back().value("text", "").find(u8"テスト"), std::string::npos);
    EXPECT_FALSE(profile::Get(L"Notify", L"ChannelKind2")) << "a test stores nothing";

    // Destination 3: a Slack whose certificate nobody trusts; the test says so.
    ASSERT_TRUE(ChooseComboItem(item(kNumber), 2));
    ASSERT_TRUE(ChooseComboItem(item(kKind), 2));
    ASSERT_TRUE(SetWindowTextTo(item(kUrl), W("https://localhost:18712/slack/" + Key("ck-"))));
    ASSERT_TRUE(Click(item(kTest)));
    EXPECT_TRUE(WaitUntil(
        [&] { return U(WindowText(item(kResult))).find(U(L"証明書")) != std::string::npos; },
        20000))
        << U(WindowText(item(kResult)));
    ASSERT_TRUE(ChooseComboItem(item(kKind), 0));

    // Back to destination 1: what was typed there is kept.
    ASSERT_TRUE(ChooseComboItem(item(kNumber), 0));
    EXPECT_EQ(ComboSelection(item(kKind)), 6);
    EXPECT_FALSE(IsChecked(item(kNoticeFirst + 1)));

    ASSERT_TRUE(PostClick(item(kChannelClose)));
    ASSERT_TRUE(WaitGone(window, 10000));
    // Stored: the kinds and notices as numbers, the address and tokens protected.
    EXPECT_EQ(profile::GetDword(L"Notify", L"ChannelKind1").value_or(0), 6u);
    EXPECT_EQ(profile::GetDword(L"Notify", L"ChannelKind2").value_or(0), 5u);
    EXPECT_EQ(profile::GetDword(L"Notify", L"ChannelKind3").value_or(9), 0u);
    EXPECT_EQ(profile::GetDword(L"Notify", L"ChannelNotices1").value_or(0), 0x3FFu & ~2u);
    for (const wchar_t* name :
         {L"ChannelUrl1", L"ChannelToken1", L"ChannelUrl2", L"ChannelToken2"}) {
        const auto value = profile::Get(L"Notify", name);
        ASSERT_TRUE(value) << U(name);
        EXPECT_EQ(value->type, static_cast<DWORD>(REG_BINARY)) << U(name);
    }
    ASSERT_TRUE(PostClick(GetDlgItem(m_options, kOptionClose)));
    ASSERT_TRUE(WaitGone(m_options, 10000));

    // The next pass posts through what was stored: the webhook with its bearer, Chatwork with
    // its token.
    List({kRefused});
    const bool posted = WaitUntil(
        [&] {
            bool webhook = false, chatwork = false;
            for (const json& post : Posts()) {
                webhook |=
                    post.value("service", "") == "webhook" && post.value("event", "") == "down";
                chatwork |= post.value("service", "") == "chatwork" && Holds(post, "127.0.0.1");
            }
            return webhook && chatwork;
        },
        60000, 250);
    EXPECT_TRUE(posted);
    for (const json& post : PostsOf("webhook")) {
        EXPECT_EQ(post["problems"], json::array()) << post.dump();
        EXPECT_TRUE(post["bearer"].get<bool>());
    }
    ASSERT_TRUE(PostClick(m_app->Control(kExit)));
    EXPECT_TRUE(m_app->WaitExit(20000));
}

}  // namespace
