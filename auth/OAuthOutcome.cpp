/*
 * Turns sign-in and refresh outcomes into a success flag and into Japanese text for the user. The
 * request to sign in again is kept in SignInAgainText, which the longer messages append, so its
 * wording changes in one place.
 */
#include "auth/OAuthOutcome.h"

std::string SignInAgainText() { return "もう一度サインインしてください。"; }

std::string SignInAgainLine(int index) {
    // Accounts are counted from 0 in the code and from 1 for the user: index 0 reads as アカウント1.
    return "アカウント" + std::to_string(index + 1) +
           "：サインインが無効になりました（期限切れか取り消し）。" + SignInAgainText();
}

bool OAuthSucceeded(COAuthOutcome outcome) {
    return outcome == COAuthOutcome::kSignedIn || outcome == COAuthOutcome::kTokenReady ||
           outcome == COAuthOutcome::kRefreshed;
}

std::string OAuthOutcomeText(COAuthOutcome outcome) {
    switch (outcome) {
    case COAuthOutcome::kSignedIn:
        return "サインインしました。";
    case COAuthOutcome::kTokenReady:
    case COAuthOutcome::kRefreshed:
        return "サインインは有効です。";
    // The one failure whose text does not ask for a new sign-in: it points at the client ID and
    // the server address instead.
    case COAuthOutcome::kNoClient:
        return "クライアントIDまたは認証サーバーのアドレス（https）が正しくありません。";
    case COAuthOutcome::kNotSignedIn:
        return "まだサインインしていません。" + SignInAgainText();
    case COAuthOutcome::kNoListener:
        return "サインインの受け口を開けませんでした。" + SignInAgainText();
    case COAuthOutcome::kNoBrowser:
        return "ブラウザーを開けませんでした。" + SignInAgainText();
    case COAuthOutcome::kNoRedirect:
        return "サインインが時間内に終わりませんでした。" + SignInAgainText();
    case COAuthOutcome::kDenied:
        return "サインインが拒否されました。" + SignInAgainText();
    case COAuthOutcome::kNotAnswered:
        return "認証サーバーが応答しませんでした。" + SignInAgainText();
    case COAuthOutcome::kRefused:
        return "サインインが無効になりました（期限切れか取り消し）。" + SignInAgainText();
    case COAuthOutcome::kMalformed:
        return "認証サーバーの応答が正しくありませんでした。" + SignInAgainText();
    case COAuthOutcome::kNotStored:
        return "サインインを保存できませんでした。" + SignInAgainText();
    }
    // Reached only by a value that is none of the cases above, since each of them returns.
    return SignInAgainText();
}
