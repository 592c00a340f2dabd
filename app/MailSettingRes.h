// Identifiers of the mail settings dialog: its resource script, its code, and its tests.
#pragma once

#define IDD_MAIL_SETTING 150

// The picture button "閉じる", the one that stores.
#define IDC_MAIL_CLOSE 1010

// The picture button "テスト送信": one mail through each ticked account, nothing stored.
#define IDC_MAIL_TEST 1038

// Account 1 (upper left), 2 (lower left), 3 (upper right): each panel shows its number.
#define IDC_MAIL_CHECK1 1020
#define IDC_TO_MAIL1 1017
#define IDC_FROM_MAIL1 1018
#define IDC_SERVER1 1019
#define IDC_ACCOUNT1 1027
#define IDC_PASSWORD1 1028
#define IDC_PORT_NO1 1029

#define IDC_MAIL_CHECK2 1036
#define IDC_TO_MAIL2 1021
#define IDC_FROM_MAIL2 1022
#define IDC_SERVER2 1023
#define IDC_ACCOUNT2 1030
#define IDC_PASSWORD2 1031
#define IDC_PORT_NO2 1032

#define IDC_MAIL_CHECK3 1037
#define IDC_TO_MAIL3 1024
#define IDC_FROM_MAIL3 1025
#define IDC_SERVER3 1026
#define IDC_ACCOUNT3 1033
#define IDC_PASSWORD3 1034
#define IDC_PORT_NO3 1035

// Each account's number in its panel, and its login method (CMailAccount::AuthMethod).
#define IDC_ACCOUNT_NUMBER1 1039
#define IDC_ACCOUNT_NUMBER2 1040
#define IDC_ACCOUNT_NUMBER3 1041
#define IDC_AUTH_METHOD1 1042
#define IDC_AUTH_METHOD2 1043
#define IDC_AUTH_METHOD3 1044

// The daily account check ("DailyAccountCheck"), and the line that tells which account a
// trial send is trying.
#define IDC_DAILY_CHECK 1045
#define IDC_TRIAL_PROGRESS 1046

// Each account's "サインイン…" button: its sign-in settings (SignInSettingRes.h).
#define IDC_SIGN_IN1 1047
#define IDC_SIGN_IN2 1048
#define IDC_SIGN_IN3 1049
