// The application's resources: ids of its dialogs, controls, strings and
// icon, and the registration of the dialog templates, the string table and
// the icon with the platform layer. Texts are Shift_JIS bytes.
#pragma once

#include "texts/localized_text.h"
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

// The templates with their texts in one language (by default the one the
// program shows).
const platform::DialogTemplate& UpgradeDialogTemplate(UiLanguage language = CurrentUiLanguage());
const platform::DialogTemplate& AboutBoxTemplate(UiLanguage language = CurrentUiLanguage());
const platform::DialogTemplate& RouterCheckTemplate(UiLanguage language = CurrentUiLanguage());

// The router check's status line while it searches: the template's text,
// set again when the dialog opens.
// ルータを検索しています...
inline constexpr LocalizedText ROUTER_SEARCHING_TEXT{
    "\x83\x8B\x81\x5B\x83\x5E\x82\xF0\x8C\x9F\x8D\xF5\x82\xB5\x82\xC4\x82\xA2\x82\xDC\x82\xB7...",
    "Searching for the router..."};

// Registers the three templates and the string table in the program's
// language, and the icon (both sizes), with the platform layer, and sets the
// application title used as message box caption. Safe to call more than
// once; called again after the language changes, it registers the texts of
// the new one.
void RegisterAppResources();

}  // namespace app_resources
