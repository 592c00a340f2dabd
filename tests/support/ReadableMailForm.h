#pragma once
// A readable notice (the option "ReadableMail") as a test captured it, written out for
// Python's email package (tests/mail/check_readable_mails.py): NAME.eml as the server stored
// it and NAME.json with what a reader must find, the subject and the body lines in UTF-8; a
// body line kReadableTimeLine stands for the notice's time.
#include "tests/support/FailureMailForm.h"

#include <string>
#include <vector>

namespace mailform {

constexpr char kReadableTimeLine[] = u8"時刻：(time)";

inline void WriteReadableMailForPython(const std::string& folder, const std::string& name,
                                       const std::string& message, const std::string& sender,
                                       const std::string& recipient, const std::string& subjectUtf8,
                                       const std::vector<std::string>& bodyUtf8, bool stored) {
    std::string body = "[";
    for (const std::string& line : bodyUtf8)
        body += (body.size() > 1 ? ", " : "") + JsonString(line);
    body += "]";
    const std::string expect = "{\"from\": " + JsonString(sender) +
                               ", \"to\": " + JsonString(recipient) +
                               ", \"subject\": " + JsonString(subjectUtf8) + ", \"body\": " + body +
                               ", \"stored\": " + (stored ? "true" : "false") + "}\n";
    WriteWholeFile(folder + "/" + name + ".eml", message);
    WriteWholeFile(folder + "/" + name + ".json", expect);
}

}  // namespace mailform
