/*
 * Turns each failure cause into the fixed Japanese words the history keeps for it.
 */
#include "history/CauseWords.h"

// u8 literals: UTF-8 whatever code page the program's other literals are built in.
std::string HistoryCauseWords(FailureCause cause) {
    switch (cause) {
    case FailureCause::kUnknown:
        return u8"応答なし";
    case FailureCause::kTimedOut:
        return u8"時間切れ";
    case FailureCause::kRefused:
        return u8"接続拒否";
    case FailureCause::kNameNotFound:
        return u8"名前解決失敗";
    case FailureCause::kCertificateUntrusted:
        return u8"証明書が信頼されていない";
    case FailureCause::kCertificateExpired:
        return u8"証明書の期限切れ";
    case FailureCause::kCertificateWrongName:
        return u8"証明書の名前が違う";
    case FailureCause::kConnectionReset:
        return u8"接続が切断された";
    case FailureCause::kNoEchoReply:
        return u8"エコー応答なし";
    case FailureCause::kHelperNotStarted:
        return u8"確認できない";
    }
    // Reached only by a value outside the enumerators above; it gets the same words as kUnknown.
    // With no default label, a compiler can warn when a new cause lacks its case.
    return u8"応答なし";
}
