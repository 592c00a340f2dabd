// A whole failure mail, every account's values, the failure text, the target line and every
// reply taken from the input, over a connection that talks to no one. Whatever they hold,
// every send is one line, no message line ends the mail early, and every started socket
// library is released once.
#include "mail/SendMail.h"
#include "settings/MemoryProfileStore.h"
#include "settings/ProfileKeys.h"
#include "tests/fuzz/targets/FuzzCheck.h"
#include "tests/mail/FakeSmtpConnection.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

using Result = ISmtpConnection::ConnectResult;

// Values up to a little past the session's own length limits.
std::string Value(FuzzedDataProvider& input) { return input.ConsumeRandomLengthString(1100); }

void FillAccount(FuzzedDataProvider& input, CMemoryProfileStore& profile, int index) {
    using namespace ProfileKeys;
    auto key = [index](const char* name) { return MailAccountKey(name, index); };
    profile.WriteProfileInt(kMailSection, key(kMailCheck).c_str(),
                            input.ConsumeIntegralInRange<uint32_t>(0, 2));
    profile.WriteProfileString(kMailSection, key(kRecipient).c_str(), Value(input));
    profile.WriteProfileString(kMailSection, key(kSender).c_str(), Value(input));
    profile.WriteProfileString(kMailSection, key(kServer).c_str(), Value(input));
    profile.WriteProfileString(kMailSection, key(kUserName).c_str(), Value(input));
    profile.WriteProfileSecret(kMailSection, key(kPassword).c_str(), Value(input));
    profile.WriteProfileString(kMailSection, key(kPortText).c_str(),
                               input.ConsumeRandomLengthString(12));
}

bool IsOneLine(const std::string& sent) {
    if (sent.size() < 2 || sent.compare(sent.size() - 2, 2, "\r\n") != 0) return false;
    return sent.find_first_of("\r\n") == sent.size() - 2;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    CFakeSmtpWorld world;
    world.startFails = input.ConsumeIntegralInRange<int>(0, 15) == 0;
    world.socketFails = input.ConsumeIntegralInRange<int>(0, 15) == 0;
    const int connect = input.ConsumeIntegralInRange<int>(0, 7);
    world.connectResult = connect == 0   ? Result::Unresolved
                          : connect == 1 ? Result::Failed
                                         : Result::Connected;
    world.hostNameFails = input.ConsumeIntegralInRange<int>(0, 15) == 0;
    world.hostName = input.ConsumeRandomLengthString(64);
    world.failingReceive = input.ConsumeIntegralInRange<int>(0, 14);

    CMemoryProfileStore profile;
    for (int index = 0; index < kMailAccountCount; ++index) FillAccount(input, profile, index);
    const std::string failureText = Value(input);
    const bool withContext = input.ConsumeBool();
    CFailureContext context;
    context.targetLine = Value(input);
    context.failedAt.second = input.ConsumeIntegralInRange<int>(-5, 70);
    while (input.remaining_bytes() > 0 && world.replies.size() < 40)
        world.replies.push_back(input.ConsumeRandomLengthString(1100));

    NotifyByMail(profile, failureText, withContext ? &context : nullptr, world.Seams());

    // A lone "." only ends a message: at most one per DATA, and after it only QUIT, the next
    // session's EHLO or nothing.
    size_t datas = 0;
    size_t dots = 0;
    for (size_t i = 0; i < world.sentLines.size(); ++i) {
        const std::string& sent = world.sentLines[i];
        FUZZ_CHECK(IsOneLine(sent));
        FUZZ_CHECK(sent.size() <= kMaxSmtpLine + 2);
        if (sent == "DATA\r\n") ++datas;
        if (sent != ".\r\n") continue;
        ++dots;
        FUZZ_CHECK(dots <= datas);
        const bool last = i + 1 == world.sentLines.size();
        FUZZ_CHECK(last || world.sentLines[i + 1] == "QUIT\r\n" ||
                   world.sentLines[i + 1].compare(0, 5, "EHLO ") == 0);
    }
    const auto count = [&world](const char* event) {
        return std::count(world.trace.begin(), world.trace.end(), event);
    };
    FUZZ_CHECK(count("release") == (world.startFails ? 0 : count("start")));
    FUZZ_CHECK(count("close") <= count("socket"));
    return 0;
}
