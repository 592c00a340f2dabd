#pragma once
// The window "通知先" (template 172), opened by the options window's button "通知先…". It
// shows one destination at a time (the list at its top), keeps what was typed for the others,
// and stores all five at "閉じる", after every one has been read back right. The address and
// the token are keys: their fields show them masked, and only the address's host is shown in
// clear. "テスト送信" posts a test notice to the destination as typed, off the window's
// thread (a post may take its 15 s), and reports the answer in words below it.
#include "framework/BitmapButton_win.h"
#include "framework/Dialog_win.h"
#include "framework/Gdi_win.h"
#include "settings/ChatDestination.h"
#include "settings/ProfileKeys.h"

#include <memory>

class IProfileStore;
struct CChannelTestState;

class CChannelSetting : public CDialog {
public:
    explicit CChannelSetting(IProfileStore& profile, HWND parent = nullptr);
    ~CChannelSetting() override;

protected:
    void DoDataExchange() override;
    BOOL OnInitDialog() override;
    bool OnCommand(int id, int code, HWND control) override;
    HBRUSH OnCtlColor(HDC dc, HWND control, UINT message) override;
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
    void OnDestroy() override;

private:
    // The fields of destination `m_shown` into its values, and back.
    void ReadFields();
    void ShowFields();
    void ShowAddressLines();
    void OnTest();
    void OnSaveAndClose();
    void LeaveTest();  // a test still running ends without telling anyone

    IProfileStore& m_profile;
    CChatDestination m_destinations[ProfileKeys::kChannelCount];
    int m_shown = 0;  // index into m_destinations
    std::shared_ptr<CChannelTestState> m_test;
    CBitmapButton m_btnClose;
    CBrush m_brBackground;
};
