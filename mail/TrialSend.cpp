/*
 * Tries mail accounts and turns each outcome into the Japanese text shown to the user.
 * TrialSendTickedAccounts runs the ticked accounts one after another and collects a result for
 * each; TrialSendReport then joins a result line and its notes per account. CheckAccountLogin
 * tries the login alone and returns the same result type, which AccountCheckPassed judges. The
 * text functions work from the stored results and open no connection.
 */
#include "mail/TrialSend.h"

#include "mail/GraphMail.h"

#include <utility>

// A const at namespace scope has internal linkage by default; the extern declaration in the header
// included above is what lets other files link to this one.
const char kBadSenderText[] = "送信元アドレスに使えない文字があります。";

namespace {

const char kTrialText[] = "テスト送信";
// A reply line shown in the box is cut here: it is the server's, of any length.
constexpr size_t kShownReplyLength = 200;

// The server's words as the box shows them: printable ASCII only (a reply is ASCII; other
// bytes would show as whatever code page 932 makes of them), at most kShownReplyLength.
std::string Printable(const std::string& reply) {
    std::string shown;
    for (char c : reply.substr(0, kShownReplyLength)) {
        const unsigned char byte = static_cast<unsigned char>(c);
        shown += byte >= 0x20 && byte < 0x7F ? c : '?';
    }
    return shown;
}

std::string Describe(const CTrialSendResult& result) {
    using Outcome = CTrialSendResult::Outcome;
    switch (result.outcome) {
    case Outcome::Accepted:
        return "サーバーがメールを受け付けました。";
    case Outcome::Refused:
        return "サーバーが受け付けませんでした。（" + Printable(result.lastReply) + "）";
    case Outcome::NotSent:
        return "設定に長すぎる値か使えない文字があるため、送信しませんでした。";
    case Outcome::NoLogin:
        return "アカウント名とパスワードを入れてください。";
    case Outcome::NoConnection:
        return "サーバーに接続できません。";
    case Outcome::NoAnswer:
        return "サーバーから応答がありません。";
    case Outcome::Untrusted:
        return "サーバーの証明書を信頼できません。";
    case Outcome::TlsFailed:
        return "サーバーとTLSで接続できません。";
    case Outcome::NeedsTls:
        return "MicrosoftとGoogleのログインはTLSでしか行えません（ポート465、またはSTARTTLSの"
               "ある587）。送信しませんでした。";
    case Outcome::SignInNeeded:
        return "サインインされていません。もう一度サインインしてください。";
    case Outcome::BadSender:
        return kBadSenderText;
    }
    // An outcome without a case above ends here, and its account line would stop after the colon.
    return std::string();
}

// A method value without a case gets no label, so its line reads like that of a password account.
std::string MethodLabel(uint32_t method) {
    switch (method) {
    case CMailAccount::kAuthNone:
        return "（認証なし）";
    case CMailAccount::kAuthMicrosoft:
        return "（Microsoft）";
    case CMailAccount::kAuthGoogle:
        return "（Google）";
    case CMailAccount::kAuthGraph:
        return "（Microsoft 365（Graph））";
    default:
        return std::string();  // the password: the line as it always was
    }
}

// The indented notes below an account's line.
std::string Notes(const CTrialSendResult& result, bool signInOffered) {
    using Outcome = CTrialSendResult::Outcome;
    const bool password = result.authMethod == CMailAccount::kAuthPassword;
    // Each note begins with its own line break and full-width space, so several can stack and the
    // result can be appended directly to the account's line.
    std::string notes;
    // This asks only whether the session went plain, not how it ended: a password refused at the
    // login over plain TCP gets this note and the next one.
    if (result.plain)
        notes += password ? "\n　※TLSなしで送りました。経路上の誰でもパスワード（Base64）を"
                            "読めます。ポート465か587をお使いください。"
                          : "\n　※TLSなしで送りました。経路上の誰でもメールを読めます。";
    // A refusal outside the login, such as of a recipient, says nothing about the password, so
    // atLogin must be set as well.
    if (password && result.outcome == Outcome::Refused && result.atLogin) {
        notes +=
            "\n　※Gmail や Microsoft 365 などでは、ふだんのパスワードではなく"
            "アプリパスワードが要ります。";
        // Continues the hint just added, which is why it has no line break of its own.
        if (signInOffered) notes += "ログイン方法の Microsoft／Google もお使いになれます。";
    }
    const bool signedIn = IsOAuthMethod(result.authMethod);
    // The token was taken here but refused there: revoked, or the account's rights changed.
    if (signedIn && result.outcome == Outcome::Refused && result.atLogin)
        notes +=
            "\n　※サインインが取り消されたか、有効期限が切れた可能性があります。"
            "もう一度サインインしてください。";
    // Graph took the token but not what it was asked: the registration lacks the right.
    if (result.authMethod == CMailAccount::kAuthGraph && result.outcome == Outcome::Refused &&
        result.lastReply.rfind("HTTP 403", 0) == 0)
        notes +=
            "\n　※アプリの登録に Microsoft Graph の委任されたアクセス許可 Mail.Send と User.Read が"
            "あるか確かめてください。";
    // Limited to accounts without a login; an untrusted certificate under another method adds no
    // hint here.
    if (result.authMethod == CMailAccount::kAuthNone && result.outcome == Outcome::Untrusted)
        notes +=
            "\n　※社内の認証局の証明書は、Windows の「信頼されたルート証明機関」に"
            "入れてください。";
    return notes;
}

}  // namespace

CTrialSendResult TrialSendAccount(CMailAccount account, const CMailSeams& seams,
                                  const CReadableMail* readable) {
    return TrialSendSession(std::move(account), kTrialText, seams, readable);
}

std::vector<CTrialSendLine> TrialSendTickedAccounts(std::vector<CMailAccount> accounts,
                                                    const CMailSeams& seams,
                                                    const std::function<void(int index)>& trying,
                                                    const CReadableMail* readable) {
    // A failed account does not stop the loop. Unticked accounts leave gaps in the indexes, not in
    // the list: with accounts 0 and 2 ticked, the two lines carry indexes 0 and 2 and are shown as
    // アカウント1 and アカウント3.
    std::vector<CTrialSendLine> lines;
    for (size_t index = 0; index < accounts.size(); ++index)
        if (accounts[index].mailCheck == 1) {
            // Calling an empty std::function throws, so this check is what allows the default
            // nullptr.
            if (trying) trying(static_cast<int>(index));
            // The position in the vector decides the account's index, whatever the caller stored
            // there; the write touches only this function's own copy.
            accounts[index].index = static_cast<int>(index);
            lines.push_back(
                {static_cast<int>(index), TrialSendAccount(accounts[index], seams, readable)});
        }
    return lines;
}

CTrialSendResult CheckAccountLogin(CMailAccount account, const CMailSeams& seams) {
    // A Graph account has no login to try: GET /me with its token says as much.
    if (account.authMethod == CMailAccount::kAuthGraph)
        return GraphTrialResult(CheckGraphAccount(account, seams));
    // The policy keeps the last reply line of the session it ran, so the same object has to be
    // passed on when the result is built.
    CCheckedReplies replies(seams);
    const CSessionEnd end = RunSmtpLoginCheck(account, seams, replies);
    return CheckedSessionResult(end, replies, account.authMethod);
}

bool AccountCheckPassed(const CTrialSendResult& result) {
    return result.outcome == CTrialSendResult::Outcome::Accepted;
}

// Indexes count from 0 and the shown numbers from 1: index 1 with Google and NoAnswer gives
// "アカウント2（Google）：サーバーから応答がありません。"
std::string AccountResultLine(int index, const CTrialSendResult& result) {
    return "アカウント" + std::to_string(index + 1) + MethodLabel(result.authMethod) + "：" +
           Describe(result);
}

std::string TrialSendProgress(int index) {
    return "アカウント" + std::to_string(index + 1) + "を試しています…";
}

std::string TrialSendReport(const std::vector<CTrialSendLine>& lines, bool signInOffered) {
    // Without this case an empty list would show the heading alone.
    if (lines.empty())
        return "テスト送信するアカウントがありません。「メールへ知らせる」をチェックしてください。";
    std::string report = "テスト送信の結果";
    for (const CTrialSendLine& line : lines) {
        // The break goes before each account's line, so the heading stands on its own line and the
        // report ends without a trailing break.
        report += "\n";
        report += AccountResultLine(line.index, line.result) + Notes(line.result, signInOffered);
    }
    return report;
}

std::string TrialSendUnfinishedReport() {
    return "テスト送信を最後まで行えませんでした。もう一度お試しください。";
}

bool AllMailTaken(const std::vector<CTrialSendLine>& lines) {
    // The loop below finds no failure in an empty list, so without this line a run that tried no
    // account would count as a success.
    if (lines.empty()) return false;
    for (const CTrialSendLine& line : lines)
        if (line.result.outcome != CTrialSendResult::Outcome::Accepted) return false;
    return true;
}
