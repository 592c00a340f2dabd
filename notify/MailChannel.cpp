/*
 * Sends a notice as mail through every enabled account and reports one failure for each account
 * that did not deliver; a notice NoticeMail turns down returns before the lock is taken.
 */
#include "notify/MailChannel.h"

void CMailChannel::Tell(const CNotice& notice, std::vector<CDeliveryFailure>& failures) {
    CNoticeMail mail;
    if (!m_send || !NoticeMail(notice, mail)) return;
    if (m_readable && m_readable()) {
        CReadableMail readable;
        if (ReadableNoticeMail(notice, readable)) mail.readable = std::move(readable);
    }
    CFailureContext context{notice.line, notice.foundAt};
    context.withTargetLine = mail.withTargetLine;
    context.moreLines = mail.moreLines;
    std::vector<CAccountDelivery> deliveries;
    // A mail without withContext passes null, so the context filled above goes unused.
    const auto send = [&] { deliveries = m_send(mail, mail.withContext ? &context : nullptr); };
    if (m_lock)
        m_lock->Mail(send);
    else
        send();
    for (const CAccountDelivery& delivery : deliveries)
        if (!delivery.delivered)
            failures.push_back({AccountName(delivery.index),
                                DeliveryFailureCause(delivery.outcome, delivery.reply)});
}
