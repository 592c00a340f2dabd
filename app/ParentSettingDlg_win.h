#pragma once
// The parent window "親の設定" (template 180), opened by the main dialog's button 「親の設定…」
// for the target selected in the list: 設定 writes the chosen parent into Parents.txt, 解除
// removes the target's line, 閉じる leaves the file as it is. Each writes the file as just read
// with that one line changed (monitor/ParentList.h).
#include "framework/Dialog_win.h"

#include <string>
#include <vector>

class CParentSetting : public CDialog {
public:
    // `child`: the selected target line; `listed`: the list's lines (the possible parents).
    CParentSetting(std::string dataFolder, std::string child, std::vector<std::string> listed,
                   HWND parent = nullptr);

protected:
    BOOL OnInitDialog() override;
    bool OnCommand(int id, int code, HWND control) override;

private:
    void OnSet();
    void OnClear();
    bool Write(const std::vector<std::string>& lines);

    const std::string m_dataFolder;
    const std::string m_child;
    std::vector<std::string> m_parents;  // the combo box's items, in order
    std::vector<std::string> m_listed;
};
