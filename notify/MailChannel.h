#pragma once
// The mail channel: a notice goes as the failure mail's message through every enabled account,
// under the mail path's lock, and each account that could not deliver it is said to the
// notifier. Portable: the sending comes in as a function, so the channel runs natively in tests.
#include "mail/MailPathLock.h"
#include "mail/SendMail.h"
#include "mail/SmtpMessage.h"
#include "mail/SmtpSession.h"
#include "notify/Notice.h"
#include "notify/NoticeTexts.h"

#include <functional>
#include <string>
#include <vector>

class CMailChannel final : public INoticeChannel {
public:
    // Sends the mail through every enabled account; `context` (may be null) adds the target
    // line and the moment it was found.
    using SendFunction = std::function<std::vector<CAccountDelivery>(
        const CNoticeMail& mail, const CFailureContext* context)>;
    // Whether the option "ReadableMail" is on, asked at each notice.
    using OptionFunction = std::function<bool()>;
    // `lock` (may be null): the mail path the program's mails share. `readable` (may be
    // empty: off): with it on, the mail goes in its readable form (CNoticeMail::readable).
    CMailChannel(SendFunction send, CMailPathLock* lock, OptionFunction readable = nullptr)
        : m_send(std::move(send)), m_lock(lock), m_readable(std::move(readable)) {}

    void Tell(const CNotice& notice, std::vector<CDeliveryFailure>& failures) override;

private:
    const SendFunction m_send;
    CMailPathLock* const m_lock;
    const OptionFunction m_readable;
};
