#pragma once
// The mail settings dialog (template 150): the three accounts through which the failure mail
// goes out. Opening reads every value; only the picture button "閉じる" stores them.
#include "framework/BitmapButton_win.h"
#include "framework/Dialog_win.h"
#include "framework/Gdi_win.h"

class IProfileStore;
struct CMailAccount;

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

private:
    void OnSaveAndClose();
    void OnMailCheck();
    void UpdateAccountControls(int index);  // account 0, 1 or 2
    CMailAccount AccountAsTyped(int index) const;

    IProfileStore& m_profile;
    CBitmapButton m_btnClose;
    CBrush m_brBackground;
};
