// An authority that another program of the user adds to the Root store while this one runs counts
// at the next TLS session, without a restart: against the TLS peer, whose second authority
// nobody trusts until this test adds it (in a prefix of this test program's own).
#include "mail/SendMail.h"
#include "platform/Handles_win.h"
#include "settings/MemoryProfileStore.h"
#include "tests/mail/WinsockSessionSupport_win.h"
#include "tests/support/ScriptedTcpServer_win.h"
#include "tests/support/TlsPeer_win.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace {

CMailAccount Account() {
    CMailAccount account;
    account.mailCheck = 1;
    account.server = "localhost";  // the name the certificates carry
    account.portText = "465";
    account.user = "tovrel";
    account.password = "secret-T1s";
    account.sender = "watch@tovrel.test";
    account.recipient = "admin@tovrel.test";
    return account;
}

// Another program of the user adds the peer's second authority to the Root store.
bool AnotherProgramTrustsTheOtherAuthority() {
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring helper = self;
    helper = helper.substr(0, helper.find_last_of(L'\\') + 1) + L"add_user_root.exe";
    const std::string pem = tlspeer::PeerDir() + "tls\\otherca.pem";
    std::wstring command = L"\"" + helper + L"\" \"" + std::wstring(pem.begin(), pem.end()) + L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started = {};
    if (!CreateProcessW(helper.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &started))
        return false;
    CHandle process(started.hProcess), thread(started.hThread);
    DWORD code = 1;
    if (WaitForSingleObject(process.Get(), 30000) != WAIT_OBJECT_0) {
        TerminateProcess(process.Get(), 1);
        return false;
    }
    GetExitCodeProcess(process.Get(), &code);
    return code == 0;
}

TEST(TrustAdded, AnAuthorityAddedWhileRunningCountsAtTheNextSession) {
    CServerScript script;
    script.reply = SmtpReplyScript(CSmtpReplies());
    CScriptedTcpServer server(script);
    ASSERT_TRUE(server.Start());
    ASSERT_TRUE(tlspeer::SetMode(465, "tls untrusted " + server.PortText()));
    CMemoryProfileStore empty;
    {
        CFastSeams fast;
        EXPECT_EQ(CSendMail(empty, fast.seams).SendAccount(Account(), "before"), -1)
            << "an authority nobody trusts yet";
    }
    ASSERT_TRUE(AnotherProgramTrustsTheOtherAuthority());
    {
        CFastSeams fast;
        EXPECT_EQ(CSendMail(empty, fast.seams).SendAccount(Account(), "after"), 0)
            << "the authority added a moment ago did not count";
    }
    tlspeer::SetMode(465, "");
}

}  // namespace
