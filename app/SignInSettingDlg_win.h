#pragma once
// The sign-in settings of one account whose login method is Microsoft, Google or Graph: the user's
// app registration (client ID; Microsoft's tenant, "organizations" when empty; Google's client
// secret, stored protected), whether the account is signed in, and the sign-in itself through
// the system browser, off the window's thread (it waits for the user up to 5 minutes), the
// button disabled meanwhile and a box with its outcome. "閉じる" stores the registration.
// Each field says what it is and where it comes from; the sign-in address shows in a
// read-only field with "コピー", for any browser, and a browser that did not start is said.
#include "framework/Dialog_win.h"
#include "framework/Gdi_win.h"

#include <cstdint>
#include <memory>

class IProfileStore;
struct COAuthClient;
struct CSignInState;

class CSignInSetting : public CDialog {
public:
    // `method`: the one the account's list shows now (kAuthMicrosoft, kAuthGoogle or kAuthGraph).
    CSignInSetting(IProfileStore& profile, int index, uint32_t method, HWND parent);
    ~CSignInSetting() override;

protected:
    BOOL OnInitDialog() override;
    bool OnCommand(int id, int code, HWND control) override;
    HBRUSH OnCtlColor(HDC dc, HWND control, UINT message) override;
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
    void OnDestroy() override;

private:
    COAuthClient ClientAsTyped() const;
    void ShowSignedIn();
    void OnSignIn();
    void OnOpenGuide();  // the guide's section on signing in, in the user's browser
    void LeaveSignIn();  // a sign-in still running ends without telling anyone

    IProfileStore& m_profile;
    const int m_index;
    const uint32_t m_method;
    std::shared_ptr<CSignInState> m_signIn;  // while one runs: shared with its thread
    CBrush m_brBackground;
};
