#pragma once
// The controls of the mail settings dialog (template 150) as its tests address them: the
// numbers are written out here on purpose, not taken from the program's sources.

namespace maildialog {

struct Account {
    int check;
    int edits[6];  // recipient, sender, server, account name, password, port
};
const Account kAccounts[3] = {
    {1020, {1017, 1018, 1019, 1027, 1028, 1029}},
    {1036, {1021, 1022, 1023, 1030, 1031, 1032}},
    {1037, {1024, 1025, 1026, 1033, 1034, 1035}},
};

}  // namespace maildialog
