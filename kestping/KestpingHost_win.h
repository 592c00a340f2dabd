#pragma once
// What Kestping.exe needs of Windows: name lookup, ICMP echo through the system's ICMP
// functions (no raw sockets of our own), and the notifier with its channels: the failure mail
// through Tovrel's profile, the box, the result log in the shared data folder, the chat and
// webhook destinations of Tovrel's profile.
#include "kestping/KestpingCheck.h"
#include "notify/Notifier.h"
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
    explicit CKestpingHost(std::shared_ptr<IProfileStore> profile);
    ~CKestpingHost() override;

    bool Resolve(const std::string& address) override;
    bool Echo(unsigned waitMilliseconds) override;
    void Pause(unsigned milliseconds) override;
    CMailTime LocalTimeNow() override;
    CNotifier& Notifier() override { return m_notifier; }
    void WriteError(const std::string& text) override;

private:
    const std::shared_ptr<IProfileStore> m_profile;
    CNotifier m_notifier;
    sockaddr_storage m_target = {};  // AF_UNSPEC until Resolve has found an address
};
