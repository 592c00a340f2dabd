#pragma once
// The ids of the window "通知先" (ChannelSettingDlg.rc), opened from the options window.
#define IDD_CHANNEL_SETTING 172

// Which destination (1 to 5) the fields below show.
#define IDC_CHANNEL_NUMBER 1201
#define IDC_CHANNEL_KIND 1202
#define IDC_CHANNEL_URL 1203
#define IDC_CHANNEL_TOKEN 1204
// Where the address goes (its host alone) and the warning of a plain http:// address.
#define IDC_CHANNEL_HOST 1205
#define IDC_CHANNEL_WARNING 1206
#define IDC_CHANNEL_TEST 1207
#define IDC_CHANNEL_RESULT 1208
#define IDC_CHANNEL_CLOSE 1209
// The notices it hears, one check box per bit, lowest first.
#define IDC_CHANNEL_NOTICE_FIRST 1210
#define IDC_CHANNEL_NOTICE_LAST 1219
