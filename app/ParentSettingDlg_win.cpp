/*
 * Sets or clears the parent of one item in Parents.txt. The file is read at opening to preselect
 * the present parent, and again for each change, so an edit starts from the lines as they are
 * then. Setting and clearing both demand a whole read, let WithParent build the new lines, and end
 * the dialog only once these are written.
 */
#include "app/ParentSettingDlg_win.h"

#include "app/ParentSettingRes.h"
#include "framework/App_win.h"
#include "framework/SortedListBox_win.h"
#include "monitor/ParentList.h"
#include "monitor/TargetFile.h"
#include "platform/Cp932Text_win.h"

#include <algorithm>
#include <utility>

namespace {

const char kNotWritten[] =
    "Parents.txt を書き込めませんでした。ほかのプログラムが開いていないか確かめてください。";
const char kNotWhole[] =
    "Parents.txt を最後まで読めないため、変更しません。ファイルを確かめてください。";

}  // namespace

CParentSetting::CParentSetting(std::string dataFolder, std::string child,
                               std::vector<std::string> listed, HWND parent)
    : CDialog(IDD_PARENT_SETTING, parent),
      m_dataFolder(std::move(dataFolder)),
      m_child(std::move(child)),
      m_listed(std::move(listed)) {}

BOOL CParentSetting::OnInitDialog() {
    CDialog::OnInitDialog();
    SetItemText(IDC_PARENT_CHILD, m_child);
    // The read state is not checked here, as preselecting changes nothing in the file; OnSet and
    // OnClear check it.
    const TargetFileRead read = LoadTargetFile(ParentsFilePath(m_dataFolder));
    const std::string current = ParentOf(read.lines, m_child);
    HWND combo = GetDlgItem(IDC_PARENT_LIST);
    for (const std::string& line : m_listed) {
        // An item cannot be its own parent. Skipping it shifts the positions, so m_parents keeps
        // the choices in combo box order: A, B, C with child B gives A at 0 and C at 1.
        if (line == m_child) continue;
        ListControl::InsertComboItem(combo, static_cast<int>(m_parents.size()), line);
        m_parents.push_back(line);
    }
    // A parent that is not among the choices leaves nothing selected, and OnSet then asks for a
    // choice.
    const auto at = std::find(m_parents.begin(), m_parents.end(), current);
    ::SendMessageW(combo, CB_SETCURSEL,
                   at == m_parents.end() ? static_cast<WPARAM>(-1)
                                         : static_cast<WPARAM>(at - m_parents.begin()),
                   0);
    return TRUE;
}

bool CParentSetting::OnCommand(int id, int code, HWND control) {
    if (code == BN_CLICKED && id == IDC_PARENT_SET) {
        OnSet();
        return true;
    }
    if (code == BN_CLICKED && id == IDC_PARENT_CLEAR) {
        OnClear();
        return true;
    }
    return CDialog::OnCommand(id, code, control);
}

// Reports a failure itself; on false the callers just leave the dialog open for another try.
bool CParentSetting::Write(const std::vector<std::string>& lines) {
    if (WriteTargetFile(ParentsFilePath(m_dataFolder), lines)) return true;
    AfxGetApp()->ShowMessage(GetSafeHwnd(), kNotWritten, MB_OK | MB_ICONEXCLAMATION);
    return false;
}

void CParentSetting::OnSet() {
    const LRESULT selected = ::SendMessageW(GetDlgItem(IDC_PARENT_LIST), CB_GETCURSEL, 0, 0);
    if (selected == CB_ERR || selected < 0 || static_cast<size_t>(selected) >= m_parents.size()) {
        AfxGetApp()->ShowMessage(GetSafeHwnd(), "親にする項目を選んでください。", MB_OK);
        return;
    }
    const std::string& parent = m_parents[static_cast<size_t>(selected)];
    const TargetFileRead read = LoadTargetFile(ParentsFilePath(m_dataFolder));
    // The lines read are what gets written back, so after a partial read the unread rest would be
    // lost.
    if (read.state != TargetFileState::Whole) {
        AfxGetApp()->ShowMessage(GetSafeHwnd(), kNotWhole, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    // Judged against the links just read, before anything is written; an empty text means the
    // parent is accepted.
    const std::string refusal =
        ParentRefusal(ReadParentLines(read.lines, read.state, m_listed), m_child, parent);
    if (!refusal.empty()) {
        AfxGetApp()->ShowMessage(GetSafeHwnd(), refusal, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    if (Write(WithParent(read.lines, m_child, parent))) EndDialog(IDOK);
}

// Ignores the selection. An empty parent makes WithParent drop the link, and with no new link
// there is nothing for ParentRefusal to judge.
void CParentSetting::OnClear() {
    const TargetFileRead read = LoadTargetFile(ParentsFilePath(m_dataFolder));
    if (read.state != TargetFileState::Whole) {
        AfxGetApp()->ShowMessage(GetSafeHwnd(), kNotWhole, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    if (Write(WithParent(read.lines, m_child, ""))) EndDialog(IDOK);
}
