// Identifiers of the options window (resource script and code).
#pragma once

#define IDD_OPTION_SETTING 170

// The picture button "閉じる", the one that stores.
#define IDC_OPTION_CLOSE 1050

// HTTPS certificates: the days before their end from which they are warned of.
#define IDC_CERT_WARN_DAYS 1051

// Watching while nobody is at the desk: the mode, the back-up notices, the heartbeat address.
#define IDC_UNATTENDED 1052
#define IDC_RECOVERY_NOTICE 1053
#define IDC_HEARTBEAT_URL 1054

// How the notices are told: readable mails and boxes, every notice in the tray too.
#define IDC_READABLE_MAIL 1055
#define IDC_TRAY_NOTICE 1056

// Chats and webhooks: the button that opens the window "通知先".
#define IDC_OPTION_CHANNELS 1057

// With the mode on: targets down bring up the status window instead of a box each.
#define IDC_STATUS_ALERTS 1058

// How targets are told: a change once, reminders, summaries, flapping, maintenance windows.
#define IDC_NOTIFY_ON_CHANGE 1065
#define IDC_REMIND_MINUTES 1066
#define IDC_REMIND_TIMES 1067
#define IDC_SUMMARY_ABOVE 1068
#define IDC_FLAP_HOLD 1069
#define IDC_MAINTENANCE 1070
