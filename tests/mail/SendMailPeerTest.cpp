// A failure mail through a real SMTP server (tests/peers/smtp_peer.py on 127.0.0.1:18025),
// sent the way the program sends it: NotifyByMail with real pauses and Winsock.
#include "mail/SendMail_win.h"
#include "settings/MemoryProfileStore.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// The peer's folder as Wine sees it: Unix paths live on drive Z:.
std::string PeerMailFolder() {
    const char* dir = std::getenv("TOVREL_PEER_DIR");
    std::string path = dir != nullptr ? dir : "";
    if (!path.empty() && path[0] == '/') path = "Z:" + path;
    for (char& c : path)
        if (c == '/') c = '\\';
    return path + "\\smtp_mail\\";
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The saved message whose text holds `token`, or empty text.
std::string FindMessage(const std::string& token, std::string* info) {
    const std::string folder = PeerMailFolder();
    WIN32_FIND_DATAA found;
    const HANDLE search = ::FindFirstFileA((folder + "*.eml").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return std::string();
    std::string message;
    do {
        const std::string name = found.cFileName;
        const std::string text = ReadFile(folder + name);
        if (text.find(token) != std::string::npos) {
            message = text;
            *info = ReadFile(folder + name.substr(0, name.size() - 4) + ".json");
            break;
        }
    } while (::FindNextFileA(search, &found));
    ::FindClose(search);
    return message;
}

TEST(SmtpPeer, FailureMailArrivesWithItsSubjectAndBody) {
    ASSERT_NE(std::getenv("TOVREL_PEER_DIR"), nullptr);
    CMemoryProfileStore store;
    store.WriteProfileInt("Info", "MailCheck2", 1);
    store.WriteProfileString("Info", "StmpMail2", "127.0.0.1");
    store.WriteProfileString("Info", "SmtpPortNo2", "18025");
    store.WriteProfileString("Info", "SmtpAcaunt2", "tovrel-test");
    store.WriteProfileSecret("Info", "SmtpPassword2", "Pell-quin-7");
    store.WriteProfileString("Info", "FromMail2", "watch@tovrel.test");
    store.WriteProfileString("Info", "Mail2", "admin@tovrel.test");

    const std::string address =
        "127.0.0.1/peer-" + std::to_string(::GetCurrentProcessId()) + "-" +
        std::to_string(::GetTickCount());
    NotifyByMail(store, address);

    std::string info;
    std::string message;
    for (int wait = 0; wait < 100 && message.empty(); ++wait) {  // up to 10 s
        message = FindMessage(address, &info);
        if (message.empty()) ::Sleep(100);
    }
    ASSERT_FALSE(message.empty()) << "no mail in " << PeerMailFolder();
    EXPECT_EQ(message,
              "From:<watch@tovrel.test>\r\n"
              "To:<admin@tovrel.test>\r\n"
              "Subject:ServerService\r\n"
              "\r\n"
              "Server Stop(" + address + ")\r\n");
    EXPECT_NE(info.find("\"mail_from\": \"watch@tovrel.test\""), std::string::npos) << info;
    EXPECT_NE(info.find("\"rcpt_tos\": [\"admin@tovrel.test\"]"), std::string::npos) << info;
    EXPECT_NE(info.find("\"login\": \"tovrel-test\""), std::string::npos) << info;
}

}  // namespace
