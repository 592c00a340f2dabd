#pragma once
// What Kestping.exe needs of Windows: name lookup, ICMP echo through the system's ICMP
// functions (no raw sockets of our own), the failure mail and Tovrel's profile, the box and
// the result log in the shared data folder.
#include "kestping/KestpingCheck.h"
#include "settings/ProfileStore.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <memory>
#include <string>

// A name lookup that takes longer than this counts as unresolved.
constexpr unsigned kResolveDeadlineMilliseconds = 10000;

class CKestpingHost : public IKestpingHost {
public:
    // profile: Tovrel's settings profile, for the mail accounts.
    explicit CKestpingHost(std::unique_ptr<IProfileStore> profile);

    bool Resolve(const std::string& address) override;
    bool Echo(unsigned waitMilliseconds) override;
    void Pause(unsigned milliseconds) override;
    void NotifyByMail(const std::string& failureText, const CFailureContext& context) override;
    CMailTime LocalTimeNow() override;
    void ShowMessage(const std::string& text) override;
    void WriteResultLog(int succeeded, const std::string& line) override;
    void WriteError(const std::string& text) override;

private:
    std::unique_ptr<IProfileStore> m_profile;
    sockaddr_storage m_target = {};  // AF_UNSPEC until Resolve has found an address
};
