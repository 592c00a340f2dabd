// Identifiers of the status window 「状況」 (resource script, code, tests).
#pragma once

#define IDD_STATUS 180

// Every target with its state, since when, last check, last time and uptimes.
#define IDC_STATUS_LIST 1060
// The selected target's response-time graph, its span, and its outages.
#define IDC_STATUS_GRAPH 1061
#define IDC_GRAPH_DAY 1062
#define IDC_GRAPH_WEEK 1063
#define IDC_OUTAGE_LIST 1064
#define IDC_GRAPH_TITLE 1065
// The CSV: its period, all targets or the selected ones, and the button that writes it.
#define IDC_CSV_PERIOD 1066
#define IDC_CSV_ALL 1067
#define IDC_CSV_SELECTED 1068
#define IDC_CSV_EXPORT 1069
// What the last pass or export did, in a line.
#define IDC_STATUS_LINE 1070
