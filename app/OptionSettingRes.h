// Identifiers of the options window (resource script and code).
#pragma once

#define IDD_OPTION_SETTING 170

// The picture button "閉じる", the one that stores.
#define IDC_OPTION_CLOSE 1050

// HTTPS certificates: the days before their end from which they are warned of.
#define IDC_CERT_WARN_DAYS 1051
