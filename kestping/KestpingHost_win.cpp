#include "kestping/KestpingHost_win.h"

#include "mail/SendMail_win.h"
#include "notify/BoxChannel_win.h"
#include "notify/LogChannel.h"
#include "notify/MailChannel.h"
#include "platform/Cp932Text_win.h"
#include "platform/Handles_win.h"
#include "settings/DataFolders_win.h"
#include "settings/ProfileKeys.h"

#include <iphlpapi.h>
#include <icmpapi.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <thread>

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

// One lookup, shared with the thread that runs it, so that a late lookup can finish there.
struct CLookup {
    std::mutex mutex;
    std::condition_variable ended;
    bool finished = false;
    sockaddr_storage found = {};
};

// The first IPv4 address, else the first IPv6 one: an IPv6 echo is not possible everywhere.
void TakeAddress(const ADDRINFOW* list, sockaddr_storage& found) {
    const ADDRINFOW* chosen = nullptr;
    for (const ADDRINFOW* entry = list; entry; entry = entry->ai_next) {
        if (entry->ai_family == AF_INET && entry->ai_addrlen >= sizeof(sockaddr_in)) {
            chosen = entry;
            break;
        }
        if (!chosen && entry->ai_family == AF_INET6 && entry->ai_addrlen >= sizeof(sockaddr_in6)) {
            chosen = entry;
        }
    }
    if (chosen) {
        std::memcpy(&found, chosen->ai_addr, std::min<size_t>(chosen->ai_addrlen, sizeof found));
    }
}

void LookUp(const std::wstring& name, CLookup& lookup) {
    sockaddr_storage found = {};
    WSADATA data;
    if (::WSAStartup(MAKEWORD(2, 2), &data) == 0) {
        ADDRINFOW hints = {};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_RAW;
        ADDRINFOW* list = nullptr;
        if (::GetAddrInfoW(name.c_str(), nullptr, &hints, &list) == 0 && list) {
            TakeAddress(list, found);
            ::FreeAddrInfoW(list);
        }
        ::WSACleanup();
    }
    std::lock_guard<std::mutex> lock(lookup.mutex);
    lookup.found = found;
    lookup.finished = true;
    lookup.ended.notify_all();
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
        return ::NotifyByMailAs(*profile, mail.bodyPrefix, mail.text, context);
    };
}

}  // namespace

CKestpingHost::CKestpingHost(std::shared_ptr<IProfileStore> profile)
    : m_profile(std::move(profile)) {
    // The channels in the order a notice is told. The box has no owner window: it comes to
    // the front and stays above the others so that it is seen.
    m_notifier.Add(kMailChannel, std::make_shared<CMailChannel>(ProfileMail(m_profile), nullptr));
    m_notifier.Add(kBoxChannel, CBoxChannel::Create(ProfileKeys::kProgramProfile,
                                                    MB_SETFOREGROUND | MB_TOPMOST));
    m_notifier.Add(kLogChannel, std::make_shared<CLogChannel>(SharedDataFolder, nullptr));
}

bool CKestpingHost::Resolve(const std::string& address) {
    // The lookup runs on a thread of its own: the system resolver's own waits can be long, and
    // a lookup past the deadline is left to finish there while the process goes on and ends.
    auto lookup = std::make_shared<CLookup>();
    std::thread([lookup, name = WideFromCp932(address)] { LookUp(name, *lookup); }).detach();
    std::unique_lock<std::mutex> lock(lookup->mutex);
    if (!lookup->ended.wait_for(lock, std::chrono::milliseconds(kResolveDeadlineMilliseconds),
                                [&] { return lookup->finished; })) {
        return false;
    }
    m_target = lookup->found;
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
