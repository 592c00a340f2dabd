#pragma once
// The mail settings dialog's trial send ("テスト送信"): one checked session per ticked
// account with the values as typed, and the text of the box that tells, per account, whether
// the mail was taken. Portable; the dialog runs it off its window's thread.
#include "mail/SendMail.h"

#include <functional>
#include <string>
#include <vector>

// What the box says of a sender that cannot go out (IsSendableSender): the trial send's line
// for the account, and the dialog's when it is saved.
extern const char kBadSenderText[];

struct CTrialSendLine {
    int index;  // account 0, 1 or 2
    CTrialSendResult result;
};

// A checked session (TrialSendSession) through `seams`, with the body line
// "Server Stop(テスト送信)", or with `readable` that readable mail (the option
// "ReadableMail": a subject and a body that say plainly it is a test). Nothing is read from or
// written to any profile.
CTrialSendResult TrialSendAccount(CMailAccount account, const CMailSeams& seams,
                                  const CReadableMail* readable = nullptr);

// Every account of `accounts` whose box is ticked (mailCheck 1), in order. `trying`, when
// given, hears each account's index as its session begins; `readable` as for
// TrialSendAccount.
std::vector<CTrialSendLine> TrialSendTickedAccounts(
    std::vector<CMailAccount> accounts, const CMailSeams& seams,
    const std::function<void(int index)>& trying = nullptr,
    const CReadableMail* readable = nullptr);

// What the dialog shows while the trial send tries account `index`.
std::string TrialSendProgress(int index);

// The box's text: a heading, then one line per account, "アカウントN：" (with the method when
// it is not the password) and what happened, with the server's last reply line when it
// refused; below it, indented, a warning when the session went without TLS and a hint for a
// refused password or an untrusted relay. Or a note that no account was ticked.
// `signInOffered`: the dialog offers the sign-in methods, so the hint may name them.
std::string TrialSendReport(const std::vector<CTrialSendLine>& lines, bool signInOffered = false);
// The daily account check of one account: the login alone, checked, ended with QUIT; no
// mail is sent. Nothing is read from or written to any profile.
CTrialSendResult CheckAccountLogin(CMailAccount account, const CMailSeams& seams);
// Whether the check found the account working: it logged in (or, without a login, got
// through EHLO) and the server took QUIT or closed.
bool AccountCheckPassed(const CTrialSendResult& result);
// One account's line as the trial send's box has it, "アカウントN：" and what happened.
std::string AccountResultLine(int index, const CTrialSendResult& result);

// The box's text when the trial send could not run to its end (the system refused it a
// thread, or it failed inside): nothing is known of any account.
std::string TrialSendUnfinishedReport();
// Whether accounts were tried and every one had its mail taken (the box then shows no
// warning icon).
bool AllMailTaken(const std::vector<CTrialSendLine>& lines);
