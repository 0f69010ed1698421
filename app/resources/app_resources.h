// The application's resources: ids of its dialogs, controls, strings and
// icon, and the registration of the dialog templates, the string table and
// the icon with the platform layer. Texts are Shift_JIS bytes.
#pragma once

#include "platform/dialog_template.h"
#include "platform/win_types.h"

// Dialog templates.
constexpr UINT IDD_ABOUTBOX = 100;
constexpr UINT IDD_UPGRADE_DIALOG = 102;
constexpr UINT IDD_ROUTER_CHECK = 129;

// Strings.
constexpr UINT IDS_APP_TITLE = 57344;          // "ZB-Firmcast"
constexpr UINT IDS_ABOUTBOX = 101;             // system menu item of the About box
constexpr UINT IDP_SOCKETS_INIT_FAILED = 103;  // socket start-up failed
constexpr UINT IDS_VERSION = 105;              // "0.80b"
constexpr UINT IDS_FILE_TAG = 107;             // "V080", part of the settings file name

// Icon.
constexpr UINT IDR_MAINFRAME = 128;

// System menu command of the About item.
constexpr UINT IDM_ABOUTBOX = 0x0010;

// Main dialog (102).
constexpr int IDC_EXECUTE = 1000;
constexpr int IDC_LOGIN_PASSWORD = 1003;
constexpr int IDC_ADMIN_PASSWORD = 1004;
constexpr int IDC_SEPARATE_ADMIN = 1005;
constexpr int IDC_STATUS = 1007;
constexpr int IDC_PERCENT = 1008;
constexpr int IDC_ADDRESS_LABEL = 1011;
constexpr int IDC_PASSWORD_LABEL = 1012;
constexpr int IDC_PROGRESS_GROUP = 1013;
constexpr int IDC_PERCENT_SIGN = 1014;
constexpr int IDC_ADMIN_LABEL = 1015;
constexpr int IDC_ADDRESS = 1016;
constexpr int IDC_PROGRESS = 1041;

// About box (100).
constexpr int IDC_ABOUT_ICON = 1029;
constexpr int IDC_VERSION = 1030;
constexpr int IDC_ABOUT_TITLE = 1031;
constexpr int IDC_ABOUT_TEXT = 1033;
constexpr int IDC_ABOUT_FIRMWARE = 1034;  // label at 49,64: the built-in image, filled at run time

// Router check dialog (129).
constexpr int IDC_CHECK_STATUS = 1000;
constexpr int IDC_CHECK_HINT = 1001;

namespace app_resources {

const platform::DialogTemplate& UpgradeDialogTemplate();
const platform::DialogTemplate& AboutBoxTemplate();
const platform::DialogTemplate& RouterCheckTemplate();

// Registers the three templates, the string table and the icon (both sizes)
// with the platform layer, and sets the application title used as message
// box caption. Safe to call more than once.
void RegisterAppResources();

}  // namespace app_resources
