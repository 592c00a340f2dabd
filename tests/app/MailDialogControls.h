#pragma once
// The controls of the mail settings dialog (template 150) by account, as its tests walk them;
// the numbers are the program's own (app/MailSettingRes.h).
#include "app/MailSettingRes.h"

#include <set>

namespace maildialog {

struct Account {
    int check;
    int edits[6];  // recipient, sender, server, account name, password, port
};
const Account kAccounts[3] = {
    {IDC_MAIL_CHECK1,
     {IDC_TO_MAIL1, IDC_FROM_MAIL1, IDC_SERVER1, IDC_ACCOUNT1, IDC_PASSWORD1, IDC_PORT_NO1}},
    {IDC_MAIL_CHECK2,
     {IDC_TO_MAIL2, IDC_FROM_MAIL2, IDC_SERVER2, IDC_ACCOUNT2, IDC_PASSWORD2, IDC_PORT_NO2}},
    {IDC_MAIL_CHECK3,
     {IDC_TO_MAIL3, IDC_FROM_MAIL3, IDC_SERVER3, IDC_ACCOUNT3, IDC_PASSWORD3, IDC_PORT_NO3}},
};

// The six edits of each account given by its number (1 to 3).
inline std::set<int> EditsOf(std::initializer_list<int> accounts) {
    std::set<int> ids;
    for (int n : accounts)
        for (int id : kAccounts[n - 1].edits) ids.insert(id);
    return ids;
}

}  // namespace maildialog
