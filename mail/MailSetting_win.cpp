/*
 * Runs the dialog in which the mail accounts are edited. Opening it fills the edits and check
 * boxes from the profile's "Info" section; the close button writes them all back and ends the
 * dialog, and nothing is stored before that. Both directions walk the same tables by account and
 * field, so a value returns to the key it was read from. An account's check box also decides
 * whether its edits are enabled.
 */
#include "mail/MailSetting_win.h"

#include "settings/ProfileStore.h"

#include <string>

namespace {
const int kCloseButton = 1010;
const UINT kCloseBitmap = 139;
const UINT kClosePressedBitmap = 135;
const COLORREF kDialogColour = RGB(251, 225, 183);
const char kSection[] = "Info";

// Column index into both kEdits and kKeyStems, so a new field needs a place in all three, at the
// same position and before kFieldCount. kPassword and kPort are also tested by name where they are
// handled differently.
enum Field { kRecipient, kSender, kServer, kAccountName, kPassword, kPort, kFieldCount };

// Edits of each account, in the order the values are read and stored.
const int kEdits[CMailSetting::kAccountCount][kFieldCount] = {
    {1017, 1018, 1019, 1027, 1028, 1029},
    {1021, 1022, 1023, 1030, 1031, 1032},
    {1024, 1025, 1026, 1033, 1034, 1035},
};
const int kCheckBoxes[CMailSetting::kAccountCount] = {1020, 1036, 1037};
// These spellings are the stored key names; changing one would leave values saved under the old
// name unread.
const char* const kKeyStems[kFieldCount] = {"Mail",       "FromMail",     "StmpMail",
                                            "SmtpAcaunt", "SmtpPassword", "SmtpPortNo"};

// Accounts count from 0 in the code and from 1 in the keys: stem "Mail" with account 0 gives
// "Mail1".
std::string Key(const char* stem, int account) { return stem + std::to_string(account + 1); }
}  // namespace

CMailSetting::CMailSetting(IProfileStore& profile, HWND parent)
    : CDialog(150, parent), m_profile(profile) {}

CMailSetting::~CMailSetting() = default;

void CMailSetting::DoDataExchange() { BindBitmapButton(kCloseButton, m_btnClose); }

BOOL CMailSetting::OnInitDialog() {
    CDialog::OnInitDialog();
    m_btnClose.LoadBitmaps(kCloseBitmap, kClosePressedBitmap);
    m_btnClose.SizeToContent();
    m_brBackground.CreateSolidBrush(kDialogColour);

    for (int account = 0; account < kAccountCount; ++account)
        for (int field = 0; field < kFieldCount; ++field) {
            const std::string key = Key(kKeyStems[field], account);
            std::string value;
            // The password has its own pair of profile calls, here and in OnSaveAndClose; the two
            // must stay matched or a stored password could not be read back.
            if (field == kPassword)
                value = m_profile.GetProfileSecret(kSection, key.c_str());
            else
                value = m_profile.GetProfileString(kSection, key.c_str(),
                                                   field == kPort ? "25" : "");
            SetItemText(kEdits[account][field], value);
        }
    for (int account = 0; account < kAccountCount; ++account) {
        const std::string key = Key("MailCheck", account);
        // Only a stored 1 ticks the box; a missing key reads as 0 and leaves the account off.
        CheckItem(kCheckBoxes[account], m_profile.GetProfileInt(kSection, key.c_str(), 0) == 1);
        // Comes after CheckItem because it reads the state back from the box.
        UpdateAccountControls(account);
    }
    return TRUE;
}

bool CMailSetting::OnCommand(int id, int code, HWND control) {
    if (code == BN_CLICKED) {
        if (id == kCloseButton) {
            OnSaveAndClose();
            return true;
        }
        for (int box : kCheckBoxes)
            if (id == box) {
                OnMailCheck();
                return true;
            }
    }
    // IDOK (Enter) and IDCANCEL (Esc) end the dialog without storing.
    return CDialog::OnCommand(id, code, control);
}

void CMailSetting::UpdateAccountControls(int account) {
    const bool enabled = IsItemChecked(kCheckBoxes[account]);
    for (int edit : kEdits[account]) EnableItem(edit, enabled);
}

// Does not ask which box was clicked: all accounts are brought in line with their boxes, which
// changes nothing for the others.
void CMailSetting::OnMailCheck() {
    for (int account = 0; account < kAccountCount; ++account) UpdateAccountControls(account);
}

void CMailSetting::OnSaveAndClose() {
    for (int account = 0; account < kAccountCount; ++account)
        for (int field = 0; field < kFieldCount; ++field) {
            const std::string key = Key(kKeyStems[field], account);
            // Accounts with an unticked box are stored too, so their values are there again when
            // the box is ticked later.
            const std::string text = GetItemText(kEdits[account][field]);
            if (field == kPassword)
                m_profile.WriteProfileSecret(kSection, key.c_str(), text);
            else
                m_profile.WriteProfileString(kSection, key.c_str(), text);
        }
    for (int account = 0; account < kAccountCount; ++account) {
        const std::string key = Key("MailCheck", account);
        m_profile.WriteProfileInt(kSection, key.c_str(),
                                  IsItemChecked(kCheckBoxes[account]) ? 1 : 0);
    }
    // Calls the base class directly once everything is written; the close button has its own id
    // and does not pass through IDOK.
    CDialog::OnOK();
}

HBRUSH CMailSetting::OnCtlColor(HDC dc, HWND control, UINT message) {
    return BackgroundBrushFor(dc, control, message, m_brBackground.Get());
}
