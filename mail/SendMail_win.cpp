#include "mail/SendMail_win.h"

#include "mail/TlsConnection_win.h"

#include <windows.h>

#include <utility>

CMailSeams WinsockMailSeams(unsigned replyWaitMilliseconds) {
    CMailSeams seams;
    // TLS lies over every connection but stays out of the way until the session asks for it.
    seams.openConnection = [replyWaitMilliseconds]() -> std::unique_ptr<ISmtpConnection> {
        return std::make_unique<CTlsConnection>(
            std::make_unique<CWinsockConnection>(replyWaitMilliseconds), replyWaitMilliseconds);
    };
    seams.pause = [](unsigned milliseconds) { ::Sleep(milliseconds); };
    seams.writeOutput = WriteStandardOutput;
    seams.replyWaitMilliseconds = replyWaitMilliseconds;
    return seams;
}

void WriteStandardOutput(const std::string& text) {
    const HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
    if (output == nullptr || output == INVALID_HANDLE_VALUE || text.empty()) return;
    DWORD written = 0;
    ::WriteFile(output, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

void NotifyByMail(const IProfileStore& profile, std::string failureText) {
    NotifyByMail(profile, std::move(failureText), WinsockMailSeams());
}

void NotifyByMailAs(const IProfileStore& profile, const std::string& bodyPrefix, std::string text) {
    NotifyByMailAs(profile, bodyPrefix, std::move(text), WinsockMailSeams());
}
