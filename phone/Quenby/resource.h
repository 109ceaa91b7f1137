// Resource identifiers of the extension library: the settings dialog's
// template and its controls. Read by the resource script and by C++.
#ifndef QUENBY_RESOURCE_H
#define QUENBY_RESOURCE_H

// The settings dialog (template and its list init data).
#define IDD_FUNCSET 129

// Edit fields.
#define IDC_EDIT4 1004              // wakeup date and time
#define IDC_EDIT_NEWROOM 1007       // extension to move the guest to
#define IDC_EDIT_KEYWORD 1008       // the room phone's password
#define IDC_EDIT_MESSAGE 1011       // information text
#define IDC_EDIT_PASSWORD 1013      // the operator's pass word
#define IDC_EDIT_OPERATOR 1090      // the operator's name

// Lists.
#define IDC_COMBO_ROOMSTATUS 1024   // room status
#define IDC_COMBO1 1041             // extension number
#define IDC_COMBO_CHECK 1044        // check-in state
#define IDC_COMBO_GRADE 1045        // call grade
#define IDC_COMBO_MESSAGE 1049      // message lamp
#define IDC_COMBO_DND 1050          // do not disturb

// Labels.
#define IDC_STATIC_MAINCODE 1069
#define IDC_STATIC_CHECK 1070
#define IDC_STATIC_MESSAGE 1071
#define IDC_STATIC_WAKEUP 1072
#define IDC_STATIC_GRADE 1073
#define IDC_STATIC_DND 1079
#define IDC_STATIC_KEYWORD 1081
#define IDC_STATIC_ROOMSTATUS 1083
#define IDC_STATIC_NEWROOM 1085
#define IDC_STATIC_INFO 1087
#define IDC_STATIC_OPERATOR 1089
#define IDC_STATIC_PASSWORD 1091

#endif // QUENBY_RESOURCE_H
