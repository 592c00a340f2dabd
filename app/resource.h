// Resource and control identifiers of the program: its resource script, its code, and the
// tests and benchmarks that drive its windows take them from here.
#pragma once

#define IDR_MAINFRAME 128
#define IDD_TOVREL_DIALOG 102
#define IDR_TRAY_MENU 140

// Pictures of words.
#define IDB_CHECKLIST 131
#define IDB_PORT 132
#define IDB_URL 133
#define IDB_CLOSE_PRESSED 135
#define IDB_CLOSE 139
#define IDB_INTERVAL 144
#define IDB_MINUTE 145
#define IDB_WATCH_TIME 148
#define IDB_HOUR 149
#define IDB_FROM_MAIL 151
#define IDB_SERVER_NAME 152
#define IDB_TO_MAIL 153
#define IDB_ACCOUNT 158
#define IDB_PASSWORD 160
#define IDB_KIND 162
#define IDB_MAIL_TEST 163
#define IDB_MAIL_TEST_PRESSED 164
#define IDB_MAIL_TEST_DISABLED 165

// Main dialog.
#define IDC_BROWSER 1001
#define IDC_ADDRESS 1002
#define IDC_PORT 1003
#define IDC_TARGET_LIST 1004
#define IDC_ADD 1005
#define IDC_DELETE 1006
#define IDC_CHECKLIST_LABEL 1007
#define IDC_PORT_LABEL 1008
#define IDC_URL_LABEL 1009
#define IDC_EXIT 1010
#define IDC_CHECK_NOW 1011
#define IDC_HOURS 1012
#define IDC_SET_INTERVAL 1014
#define IDC_INTERVAL_LABEL 1015
#define IDC_MINUTES 1016
#define IDC_MAIL_SETTINGS 1017
#define IDC_KIND_LABEL 1018
#define IDC_HIDE 1019
#define IDC_KIND 1030
#define IDC_BROWSER_HOST 1031
#define IDC_WRITE_LOG 1034
#define IDC_OPEN_LOG_FOLDER 1035
#define IDC_OPTIONS 1041
#define IDC_STATUS 1042
#define IDC_PARENTS 1043

// Tray menu.
#define ID_TRAY_OPEN 32771
#define ID_TRAY_EXIT 32772
#define ID_TRAY_STATUS 32773

// The tray icon's callback message to the main dialog.
#define WM_TRAYICON (WM_USER + 600)
