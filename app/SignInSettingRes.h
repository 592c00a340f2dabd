#pragma once
// The ids of the sign-in settings dialog (SignInSettingDlg.rc).
#define IDD_SIGN_IN_SETTING 171

#define IDC_OAUTH_CLIENT_ID 1101
#define IDC_OAUTH_TENANT 1102
#define IDC_OAUTH_SECRET 1103
#define IDC_OAUTH_STATE 1104
#define IDC_OAUTH_SIGN_IN 1105
#define IDC_OAUTH_CLOSE 1106
#define IDC_OAUTH_TENANT_LABEL 1107
#define IDC_OAUTH_SECRET_LABEL 1108
#define IDC_OAUTH_TITLE 1109
