#include "mail/SendMail_win.h"

#include "auth/StoredSignInTokens_win.h"
#include "mail/MailHostName_win.h"
#include "mail/TlsConnection_win.h"
#include "net/WebRequest_win.h"
#include "platform/Cp932Text_win.h"
#include "platform/LocalClock_win.h"
#include "platform/SystemRandom_win.h"
#include "settings/ProfileStore.h"
#include "text/SecureWipe.h"

#include <windows.h>

#include <utility>

namespace {

uint64_t RandomBits() {
    uint64_t bits = 0;
    if (SystemRandomBytes(&bits, sizeof bits)) return bits;
    // No generator: what keeps processes, threads and moments apart at least.
    LARGE_INTEGER counter{};
    ::QueryPerformanceCounter(&counter);
    // Shifts bind tighter than ^: the process id fills the upper 32 bits, the thread id the lower
    // 32, and the counter is mixed in from bit 16 up. The id is widened before its shift, since
    // shifting a 32-bit value by 32 is undefined.
    return static_cast<uint64_t>(::GetCurrentProcessId()) << 32 ^ ::GetCurrentThreadId() ^
           static_cast<uint64_t>(counter.QuadPart) << 16;
}

// The name EHLO sends too, read without the socket library: the fully qualified one when the
// computer has one, else its DNS host name (gethostname gives the same).
std::string ComputerHostName() {
    const std::string full = FullyQualifiedHostName();
    if (!full.empty()) return full;
    char name[256] = {};
    DWORD size = sizeof name;
    if (!::GetComputerNameExA(ComputerNameDnsHostname, name, &size)) return std::string();
    return std::string(name, size);
}

// A Graph account's exchange as the program's one bounded web request: https only, no
// redirect followed, the bearer value in a header that the request wipes from the wire.
CGraphAnswer GraphOverWebRequest(const CGraphRequest& graph) {
    CWebRequest request;
    request.method = graph.method;
    request.url = graph.url;
    request.headers.reserve(2);  // no growing: the bearer value stays where it is made
    request.headers.emplace_back("Authorization", graph.authorization);
    request.headers.emplace_back("Accept", "application/json");
    request.contentType = graph.contentType;
    request.body = graph.body;
    request.connectMilliseconds = graph.connectMilliseconds;
    request.wholeMilliseconds = graph.wholeMilliseconds;
    request.maxAnswerBytes = graph.maxAnswerBytes;
    CGraphAnswer answer = SendWebRequest(request);
    WipeText(request.headers[0].second);
    return answer;
}

}  // namespace

CMailSeams WinsockMailSeams(unsigned replyWaitMilliseconds) {
    CMailSeams seams;
    // TLS lies over every connection but stays out of the way until the session asks for it.
    seams.openConnection = [replyWaitMilliseconds]() -> std::unique_ptr<ISmtpConnection> {
        return std::make_unique<CTlsConnection>(
            std::make_unique<CWinsockConnection>(replyWaitMilliseconds), replyWaitMilliseconds);
    };
    seams.pause = [](unsigned milliseconds) { ::Sleep(milliseconds); };
    seams.writeOutput = WriteStandardOutput;
    seams.stamp = MailStampNow;
    seams.toUtf8 = Utf8FromCp932;
    seams.replyWaitMilliseconds = replyWaitMilliseconds;
    seams.webRequest = GraphOverWebRequest;
    return seams;
}

void WriteStandardOutput(const std::string& text) {
    const HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
    // GetStdHandle gives null when the process has no standard output and INVALID_HANDLE_VALUE on
    // an error. Either way the text is dropped silently and the mail goes on.
    if (output == nullptr || output == INVALID_HANDLE_VALUE || text.empty()) return;
    DWORD written = 0;
    ::WriteFile(output, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

CMailSeams WinsockMailSeams(std::shared_ptr<IProfileStore> profile,
                            unsigned replyWaitMilliseconds) {
    CMailSeams seams = WinsockMailSeams(replyWaitMilliseconds);
    seams.accessTokens = StoredSignInTokens(std::move(profile));
    return seams;
}

namespace {

// The deliverables' seams with the sign-ins of `profile`, which outlives the mail: a share
// that owns nothing.
CMailSeams WinsockMailSeamsOf(IProfileStore& profile) {
    const std::shared_ptr<IProfileStore> unowned(std::shared_ptr<void>(), &profile);
    return WinsockMailSeams(unowned);
}

}  // namespace

std::vector<CAccountDelivery> NotifyByMail(IProfileStore& profile, std::string failureText,
                                           const CFailureContext* context) {
    return NotifyByMail(profile, std::move(failureText), context, WinsockMailSeamsOf(profile));
}

CMailTime MailTimeOf(const CLocalClockReading& clock) {
    CMailTime time;
    time.year = clock.year;
    time.month = clock.month;
    time.day = clock.day;
    time.hour = clock.hour;
    time.minute = clock.minute;
    time.second = clock.second;
    time.utcOffsetMinutes = clock.utcOffsetMinutes;
    return time;
}

CMailTime LocalMailTimeNow() { return MailTimeOf(ReadLocalClock()); }

CMailStamp MailStampNow() {
    // One reading serves both the Date and the identifier's time, so the two name the same moment.
    const CLocalClockReading clock = ReadLocalClock();
    CMailStamp stamp;
    stamp.date = MailTimeOf(clock);
    stamp.idTime = clock.utcTicks;
    stamp.idRandom = RandomBits();
    stamp.localHost = ComputerHostName();
    return stamp;
}

bool Utf8FromCp932(const std::string& cp932, std::string& utf8) {
    utf8.clear();
    // Empty text is settled first, because below an empty result of WideFromCp932 counts as a
    // failure.
    if (cp932.empty()) return true;
    const std::wstring wide = WideFromCp932(cp932);
    if (wide.empty()) return false;
    // The first call only measures. As the input length is passed explicitly, the count includes
    // no terminating NUL; a single kanji of the basic plane, one wide character, gives 3.
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                             nullptr, 0, nullptr, nullptr);
    if (length <= 0) return false;
    utf8.resize(static_cast<size_t>(length));
    // Success means that exactly the measured number of bytes was written.
    return ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), &utf8[0],
                                 length, nullptr, nullptr) == length;
}

std::vector<CAccountDelivery> NotifyByMailAs(IProfileStore& profile, const std::string& bodyPrefix,
                                             std::string text, const CFailureContext* context,
                                             const CReadableMail* readable) {
    // The same accounts as the failure mail, so the same sign-ins: without them an account
    // that signs in would end every such mail before connecting.
    return NotifyByMailAs(profile, bodyPrefix, std::move(text), context,
                          WinsockMailSeamsOf(profile), readable);
}
