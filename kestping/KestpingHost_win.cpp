#include "kestping/KestpingHost_win.h"

#include "mail/SendMail_win.h"
#include "notify/BoxChannel_win.h"
#include "notify/ChatChannel.h"
#include "notify/ChatPost_win.h"
#include "notify/LogChannel.h"
#include "notify/MailChannel.h"
#include "platform/Cp932Text_win.h"
#include "platform/Handles_win.h"
#include "platform/Net_win.h"
#include "settings/DataFolders_win.h"
#include "settings/ProfileKeys.h"

#include <iphlpapi.h>
#include <icmpapi.h>

#include <cstddef>
#include <functional>
#include <stdexcept>
#include <vector>

namespace {

struct IcmpHandleTraits {
    using Handle = HANDLE;
    static Handle Invalid() { return INVALID_HANDLE_VALUE; }
    static void Close(Handle h) { ::IcmpCloseHandle(h); }
};
using CIcmpHandle = CUniqueHandle<IcmpHandleTraits>;

constexpr WORD kEchoPayloadSize = 32;
// A reply, the echoed payload, room for an ICMP error and the status block some versions add.
constexpr DWORD kReplyBufferSize = 512;

// ICMPV6_ECHO_REPLY as Windows lays it out; the MinGW headers lack it. The status sits at
// offset 28 whether or not the address block is packed.
struct CIcmpv6EchoReply {
    IPV6_ADDRESS_EX Address;
    ULONG Status;
    unsigned int RoundTripTime;
};
static_assert(offsetof(CIcmpv6EchoReply, Status) == 28, "ICMPV6_ECHO_REPLY layout");

// The first IPv4 address, else the first IPv6 one: an IPv6 echo is not possible everywhere.
sockaddr_storage ChosenAddress(const std::vector<CNetAddress>& addresses) {
    const CNetAddress* chosen = nullptr;
    for (const CNetAddress& address : addresses) {
        if (address.Family() == AF_INET &&
            address.length >= static_cast<int>(sizeof(sockaddr_in))) {
            chosen = &address;
            break;
        }
        if (!chosen && address.Family() == AF_INET6 &&
            address.length >= static_cast<int>(sizeof(sockaddr_in6)))
            chosen = &address;
    }
    return chosen ? chosen->address : sockaddr_storage();
}

bool EchoIpv4(const sockaddr_in& target, unsigned waitMilliseconds) {
    CIcmpHandle icmp(::IcmpCreateFile());
    if (!icmp) return false;
    char payload[kEchoPayloadSize] = "Kestping";
    alignas(8) unsigned char reply[kReplyBufferSize] = {};
    const DWORD replies =
        ::IcmpSendEcho(icmp.Get(), target.sin_addr.s_addr, payload, sizeof payload, nullptr, reply,
                       sizeof reply, waitMilliseconds);
    if (replies == 0) return false;
    // An answer from a router on the way (unreachable, time exceeded) is no reply of the host.
    return reinterpret_cast<const ICMP_ECHO_REPLY*>(reply)->Status == IP_SUCCESS;
}

bool EchoIpv6(const sockaddr_in6& target, unsigned waitMilliseconds) {
    CIcmpHandle icmp(::Icmp6CreateFile());
    if (!icmp) return false;
    sockaddr_in6 source = {};
    source.sin6_family = AF_INET6;
    sockaddr_in6 destination = target;
    char payload[kEchoPayloadSize] = "Kestping";
    alignas(8) unsigned char reply[kReplyBufferSize] = {};
    const DWORD replies =
        ::Icmp6SendEcho2(icmp.Get(), nullptr, nullptr, nullptr, &source, &destination, payload,
                         sizeof payload, nullptr, reply, sizeof reply, waitMilliseconds);
    if (replies == 0) return false;
    return reinterpret_cast<const CIcmpv6EchoReply*>(reply)->Status == IP_SUCCESS;
}

// The data folder of a log line, made on first use: an answered echo needs none.
std::string SharedDataFolder() {
    std::string dataFolder;
    if (!PrepareDataFolders(dataFolder)) throw std::runtime_error("no shared data folder");
    return dataFolder;
}

// The mail of a notice through every enabled account of Tovrel's profile, with its sign-ins.
CMailChannel::SendFunction ProfileMail(std::shared_ptr<IProfileStore> profile) {
    return [profile](const CNoticeMail& mail, const CFailureContext* context) {
        return ::NotifyByMailAs(*profile, mail.bodyPrefix, mail.text, context,
                                mail.readable ? &*mail.readable : nullptr);
    };
}

// Tovrel's option "ReadableMail", as its profile holds it when the notice is told.
std::function<bool()> ReadableOption(std::shared_ptr<IProfileStore> profile) {
    return [profile] {
        try {
            return profile->GetProfileInt(ProfileKeys::kOptionsSection, ProfileKeys::kReadableMail,
                                          0) == 1;
        } catch (...) {
            return false;  // a profile that cannot be read: as always
        }
    };
}

}  // namespace

CKestpingHost::CKestpingHost(std::shared_ptr<IProfileStore> profile)
    : m_profile(std::move(profile)) {
    // The channels in the order a notice is told. The box has no owner window: it comes to
    // the front and stays above the others so that it is seen.
    m_notifier.Add(kMailChannel, std::make_shared<CMailChannel>(ProfileMail(m_profile), nullptr,
                                                                ReadableOption(m_profile)));
    const std::shared_ptr<CBoxChannel> box =
        CBoxChannel::Create(ProfileKeys::kProgramProfile, MB_SETFOREGROUND | MB_TOPMOST);
    box->SetReadableFunction(ReadableOption(m_profile));
    m_notifier.Add(kBoxChannel, box);
    m_notifier.Add(kLogChannel, std::make_shared<CLogChannel>(SharedDataFolder, nullptr));
    // The chat and webhook destinations, as Tovrel has them; each posts from a thread of its own.
    for (int number = 1; number <= ProfileKeys::kChannelCount; ++number) {
        m_notifier.Add(kOtherChannel,
                       std::make_shared<CChatChannel>(m_profile, number, PostChatRequest,
                                                      LocalMailTimeNow, Utf8FromCp932));
    }
}

CKestpingHost::~CKestpingHost() {
    // The check has told what it had to; the chats' waiting posts get their bound at exit.
    m_notifier.FinishBy(std::chrono::steady_clock::now() + std::chrono::milliseconds(2000));
}

bool CKestpingHost::Resolve(const std::string& address) {
    // The network layer's bounded look-up: a name past the deadline counts as unresolved, and
    // its look-up finishes on its own while the process goes on and ends.
    m_target = ChosenAddress(ResolveHost(WideFromCp932(address), 0, kResolveDeadlineMilliseconds));
    return m_target.ss_family == AF_INET || m_target.ss_family == AF_INET6;
}

bool CKestpingHost::Echo(unsigned waitMilliseconds) {
    if (m_target.ss_family == AF_INET) {
        return EchoIpv4(reinterpret_cast<const sockaddr_in&>(m_target), waitMilliseconds);
    }
    if (m_target.ss_family == AF_INET6) {
        return EchoIpv6(reinterpret_cast<const sockaddr_in6&>(m_target), waitMilliseconds);
    }
    return false;
}

void CKestpingHost::Pause(unsigned milliseconds) { ::Sleep(milliseconds); }

CMailTime CKestpingHost::LocalTimeNow() { return LocalMailTimeNow(); }

void CKestpingHost::WriteError(const std::string& text) {
    const HANDLE error = ::GetStdHandle(STD_ERROR_HANDLE);
    if (error == nullptr || error == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    ::WriteFile(error, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}
