#pragma once
// The options window "オプション設定" (template 170), opened by the main dialog's button
// "オプション". Opening reads every value; only the picture button "閉じる" stores them, after
// every field has been read back right; Enter and Esc close it without storing.
#include "framework/BitmapButton_win.h"
#include "framework/Dialog_win.h"
#include "framework/Gdi_win.h"

class IProfileStore;

class COptionSetting : public CDialog {
public:
    // No parent: owned as the framework decides (the main dialog, disabled meanwhile).
    explicit COptionSetting(IProfileStore& profile, HWND parent = nullptr);

protected:
    void DoDataExchange() override;
    BOOL OnInitDialog() override;
    bool OnCommand(int id, int code, HWND control) override;
    HBRUSH OnCtlColor(HDC dc, HWND control, UINT message) override;

private:
    void OnSaveAndClose();
    void ShowRecoveryNoticeState();

    IProfileStore& m_profile;
    CBitmapButton m_btnClose;
    CBrush m_brBackground;
};
