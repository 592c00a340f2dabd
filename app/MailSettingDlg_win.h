#pragma once
// The mail settings dialog (template 150): the three accounts through which the failure mail
// goes out. Opening reads every value; only the picture button "閉じる" stores them. The
// picture button "テスト送信" makes a trial send: one mail through each ticked account with
// the values as typed, off the window's thread, and a box per account whether the server
// took it.
#include "framework/BitmapButton_win.h"
#include "framework/Dialog_win.h"
#include "framework/Gdi_win.h"

#include <memory>

class IProfileStore;
struct CMailAccount;
struct CTrialSendState;

class CMailSetting : public CDialog {
public:
    // No parent: owned as the framework decides (the main dialog, disabled meanwhile).
    explicit CMailSetting(IProfileStore& profile, HWND parent = nullptr);
    ~CMailSetting() override;

protected:
    void DoDataExchange() override;
    BOOL OnInitDialog() override;
    bool OnCommand(int id, int code, HWND control) override;
    HBRUSH OnCtlColor(HDC dc, HWND control, UINT message) override;
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
    void OnDestroy() override;

private:
    void OnSaveAndClose();
    void OnMailCheck();
    void UpdateAccountControls(int index);  // account 0, 1 or 2
    void OnSignInSetting(int index);        // the account's sign-in settings, modal
    CMailAccount AccountAsTyped(int index) const;
    void OnTrialSend();
    void OnTrialSendFinished();
    void LeaveTrialSend();  // a trial send still running keeps its report to itself

    IProfileStore& m_profile;
    CBitmapButton m_btnClose;
    CBitmapButton m_btnTrialSend;
    std::shared_ptr<CTrialSendState> m_trialSend;  // while one runs: shared with its thread
    CBrush m_brBackground;
};
