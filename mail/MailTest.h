#pragma once
// The mail settings dialog's test: one checked session per ticked account with the values
// as typed, and the text of the box that tells, per account, whether the mail was taken.
// Portable; the dialog runs it off its window's thread.
#include "mail/SendMail.h"

#include <string>
#include <vector>

struct CMailTestLine {
    int index;  // account 0, 1 or 2
    CMailTestResult result;
};

// A checked session (CSendMail::TestAccount) through `seams`, with the body line
// "Server Stop(テスト送信)". Nothing is read from or written to any profile.
CMailTestResult TestMailAccount(CMailAccount account, const CMailSeams& seams);

// Every account of `accounts` whose box is ticked (mailCheck 1), in order; the passwords
// are wiped when done.
std::vector<CMailTestLine> TestTickedAccounts(std::vector<CMailAccount> accounts,
                                              const CMailSeams& seams);

// The box's text: a heading, then one line per account, "アカウントN：" and what happened,
// with the server's last reply line when it refused; or a note that no account was ticked.
std::string MailTestReport(const std::vector<CMailTestLine>& lines);
// Whether accounts were tested and every one had its mail taken (the box then shows no
// warning icon).
bool AllMailTaken(const std::vector<CMailTestLine>& lines);
