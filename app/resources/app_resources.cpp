/*
 * Builds the program's three dialogs, its strings and its icon in code and hands them to the
 * platform layer under their ids. Each Make function fills a template for one language out of
 * Control calls; the public template functions build both languages once and return the one asked
 * for. RegisterAppResources takes the current language for all of it and has to run before a
 * dialog is constructed or a string is loaded. The dialog classes overwrite some of these texts at
 * run time, so a new wording may have to be changed there too.
 */
#include "app/resources/app_resources.h"

#include <cstddef>

#include "platform/message_box.h"
#include "platform/resources.h"

// Declared outside the namespace, so the definitions have to be at global scope as well. They need
// extern there too, or see these declarations, because a const object is otherwise local to its
// source file.
extern const unsigned char g_iconMainframe32[];
// The array is declared without a length, so sizeof cannot be applied to it here; the byte count
// comes from this companion constant.
extern const std::size_t g_iconMainframe32_size;
extern const unsigned char g_iconMainframe16[];
extern const std::size_t g_iconMainframe16_size;

namespace app_resources {
namespace {

using platform::ControlKind;
using platform::ControlTemplate;
using platform::DialogTemplate;
using namespace platform;  // style constants

// Texts in Shift_JIS; each Japanese text's comment gives it, and its English
// translation stands beside it.
const char* const APP_TITLE = "ZB-Firmcast";
const char* const DIALOG_FONT = "\x82\x6C\x82\x72 \x82\x6F\x83\x53\x83\x56\x83\x62\x83\x4E";  // ＭＳ Ｐゴシック

// Width of the English field labels: from x 26 up to 2 units before the
// fields at x 82.
constexpr int ENGLISH_FIELD_LABEL_WIDTH = 54;

// Lets a call write the Japanese and English texts as a braced pair, which converts to the
// parameter; the pair's order is Japanese first.
const char* T(UiLanguage language, const LocalizedText& text) { return text.In(language); }

// Adds WS_VISIBLE to whatever style is passed, so a control that should start hidden has to be
// hidden by its dialog. Members not set here, such as iconId, are left for the caller to fill in.
ControlTemplate Control(int id, ControlKind kind, const char* text, int x, int y, int cx, int cy, DWORD style) {
  ControlTemplate c;
  c.id = id;
  c.kind = kind;
  c.text = text;
  c.x = x;
  c.y = y;
  c.cx = cx;
  c.cy = cy;
  c.style = style | WS_VISIBLE;
  return c;
}

// Execute starts disabled, and the dialog enables it once there is an address. The administrator
// label and field are visible in the template; the dialog hides them when it opens and shows them
// when the check box is ticked. The login password label is also only a starting text: the dialog
// changes it to the plain password label while the check box is off.
DialogTemplate MakeUpgradeDialog(UiLanguage language) {
  // The English labels of the three fields ("Router address", "Login
  // password", "Admin password") are wider than the Japanese ones: they take
  // the room up to the fields, which stay where they are.
  auto labelWidth = [language](int japaneseWidth) {
    // The router address label, for example, ends at 26 + 43 = 69 in Japanese and at 26 + 54 = 80
    // in English, still short of the field at 82.
    return language == UiLanguage::ENGLISH ? ENGLISH_FIELD_LABEL_WIDTH : japaneseWidth;
  };
  DialogTemplate t;
  t.id = IDD_UPGRADE_DIALOG;
  t.name = "IDD_UPGRADE_DIALOG";
  t.caption = APP_TITLE;
  t.cx = 229;
  t.cy = 151;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFOREGROUND | WS_VISIBLE;
  t.exStyle = WS_EX_APPWINDOW;
  t.fontFace = DIALOG_FONT;
  t.fontPoints = 9;
  // The progress group spans x 13 to 216 and y 76 to 120, and the controls inside must stay within
  // it: status (29 to 172), percentage (175 to 192) and percent sign (195 to 204) share one row,
  // and the bar starts at y 99, where that row ends. The buttons at y 130 lie below the group.
  t.controls = {
      Control(IDC_ADDRESS, ControlKind::COMBO_BOX, "", 82, 7, 120, 135, CBS_DROPDOWN | WS_VSCROLL | WS_TABSTOP),
      Control(IDC_LOGIN_PASSWORD, ControlKind::EDIT, "", 82, 26, 120, 14,
              ES_PASSWORD | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP),
      // 実行(&T)
      Control(IDC_EXECUTE, ControlKind::PUSH_BUTTON, T(language, {"\x8E\xC0\x8D\x73(&T)", "Execu&te"}), 56, 130,
              50, 14, WS_DISABLED | WS_TABSTOP),
      // ﾊﾟｽﾜｰﾄﾞを管理者ﾊﾟｽﾜｰﾄﾞと区別して指定する
      Control(IDC_SEPARATE_ADMIN, ControlKind::CHECK_BOX,
              T(language, {"\xCA\xDF\xBD\xDC\xB0\xC4\xDE\x82\xF0\x8A\xC7\x97\x9D\x8E\xD2\xCA\xDF\xBD\xDC\xB0\xC4\xDE\x82\xC6"
                           "\x8B\xE6\x95\xCA\x82\xB5\x82\xC4\x8E\x77\x92\xE8\x82\xB7\x82\xE9",
                           "Use a separate administrator password"}),
              26, 43, 158, 10, WS_TABSTOP),
      Control(IDC_ADMIN_PASSWORD, ControlKind::EDIT, "", 82, 56, 120, 14,
              ES_PASSWORD | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP),
      // 終了(&E)
      Control(IDCANCEL, ControlKind::PUSH_BUTTON, T(language, {"\x8F\x49\x97\xB9(&E)", "&Exit"}), 122, 130, 50,
              14, WS_TABSTOP),
      // ﾙｰﾀのｱﾄﾞﾚｽ
      Control(IDC_ADDRESS_LABEL, ControlKind::LABEL,
              T(language, {"\xD9\xB0\xC0\x82\xCC\xB1\xC4\xDE\xDA\xBD", "Router address"}), 26, 9, labelWidth(43), 8,
              SS_LEFT),
      // ﾛｸﾞｲﾝﾊﾟｽﾜｰﾄﾞ
      Control(IDC_PASSWORD_LABEL, ControlKind::LABEL,
              T(language, {"\xDB\xB8\xDE\xB2\xDD\xCA\xDF\xBD\xDC\xB0\xC4\xDE", "Login password"}), 26, 29, labelWidth(45),
              8, SS_LEFT),
      Control(IDC_STATUS, ControlKind::EDIT, "", 29, 87, 143, 12, ES_READONLY | ES_AUTOHSCROLL),
      Control(IDC_PERCENT, ControlKind::EDIT, "", 175, 87, 17, 12, ES_READONLY | ES_RIGHT | ES_AUTOHSCROLL),
      Control(IDC_PROGRESS, ControlKind::PROGRESS, "", 21, 99, 187, 14, WS_BORDER),
      Control(IDC_PERCENT_SIGN, ControlKind::LABEL, "%", 195, 87, 9, 12, SS_LEFT),
      // 経過表示
      Control(IDC_PROGRESS_GROUP, ControlKind::GROUP_BOX, T(language, {"\x8C\x6F\x89\xDF\x95\x5C\x8E\xA6", "Progress"}),
              13, 76, 203, 44, 0),
      // 管理者ﾊﾟｽﾜｰﾄﾞ
      Control(IDC_ADMIN_LABEL, ControlKind::LABEL,
              T(language, {"\x8A\xC7\x97\x9D\x8E\xD2\xCA\xDF\xBD\xDC\xB0\xC4\xDE", "Admin password"}), 26, 59, labelWidth(50),
              8, SS_LEFT),
  };
  t.MarkStatusLine(IDC_STATUS);
  return t;
}

// The version field is empty and the firmware line holds a fixed text, since CAboutDlg fills in
// both when the box opens. It replaces the whole firmware label, so the size written here does not
// follow the device profile.
DialogTemplate MakeAboutBox(UiLanguage language) {
  DialogTemplate t;
  t.id = IDD_ABOUTBOX;
  t.name = "IDD_ABOUTBOX";
  // ﾊﾞｰｼﾞｮﾝ情報 ZBFirmcast
  t.caption = T(language, {"\xCA\xDE\xB0\xBC\xDE\xAE\xDD\x8F\xEE\x95\xF1 ZBFirmcast", "About ZBFirmcast"});
  t.cx = 217;
  t.cy = 108;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  t.fontFace = DIALOG_FONT;
  t.fontPoints = 9;
  ControlTemplate icon = Control(IDC_ABOUT_ICON, ControlKind::ICON, "", 11, 17, 20, 20, SS_LEFT);
  // Control has no parameter for the icon, so the id is set on a separate template before it joins
  // the list. It must match the id given to RegisterIcon.
  icon.iconId = IDR_MAINFRAME;
  t.controls = {
      icon,
      Control(IDC_ABOUT_TITLE, ControlKind::LABEL, "ZB-Firmcast Ver.", 67, 19, 60, 8, SS_LEFT),
      Control(IDC_VERSION, ControlKind::EDIT, "", 130, 20, 42, 14, ES_READONLY | ES_AUTOHSCROLL),
      // このソフトウェアは、QUARNE ZB-Series 専用のリビジョンアップ用ソフトウェア です。
      Control(IDC_ABOUT_TEXT, ControlKind::LABEL,
              T(language, {"\x82\xB1\x82\xCC\x83\x5C\x83\x74\x83\x67\x83\x45\x83\x46\x83\x41\x82\xCD\x81\x41QUARNE "
                           "ZB-Series \x90\xEA\x97\x70\x82\xCC\x83\x8A\x83\x72\x83\x57\x83\x87\x83\x93\x83\x41\x83\x62"
                           "\x83\x76\x97\x70\x83\x5C\x83\x74\x83\x67\x83\x45\x83\x46\x83\x41 \x82\xC5\x82\xB7\x81\x42",
                           "This software upgrades the firmware of QUARNE ZB-Series routers only."}),
              34, 37, 149, 21, SS_LEFT),
      // ファームウェア: 983,040 バイト (the program completes this line)
      Control(IDC_ABOUT_FIRMWARE, ControlKind::LABEL,
              T(language, {"\x83\x74\x83\x40\x81\x5B\x83\x80\x83\x45\x83\x46\x83\x41: 983,040 \x83\x6F\x83\x43\x83\x67",
                           "Firmware: 983,040 bytes"}),
              49, 64, 119, 8, SS_LEFT),
      Control(IDOK, ControlKind::PUSH_BUTTON, "OK", 92, 87, 32, 14, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP),
  };
  return t;
}

// OK starts disabled and is enabled when the check ends, so the user cannot confirm while the
// search is running. The hint is a read-only multi-line edit because the text shown when no router
// answers has three lines. Two control ids here have the same values as ids in the main dialog,
// which works because ids are looked up within one dialog.
DialogTemplate MakeRouterCheck(UiLanguage language) {
  DialogTemplate t;
  t.id = IDD_ROUTER_CHECK;
  t.name = "IDD_ROUTER_CHECK";
  t.caption = APP_TITLE;
  t.cx = 210;
  t.cy = 117;
  // No system menu, so no close box.
  t.style = WS_POPUP | WS_CAPTION | DS_MODALFRAME | WS_VISIBLE;
  t.fontFace = DIALOG_FONT;
  t.fontPoints = 9;
  t.controls = {
      Control(IDOK, ControlKind::PUSH_BUTTON, "OK", 77, 96, 50, 14, WS_TABSTOP | WS_DISABLED),
      Control(IDC_CHECK_STATUS, ControlKind::LABEL, T(language, ROUTER_SEARCHING_TEXT), 26, 18, 124, 8,
              SS_LEFT | WS_GROUP),
      Control(IDC_CHECK_HINT, ControlKind::EDIT, "", 26, 35, 156, 37,
              ES_MULTILINE | ES_READONLY | WS_BORDER | ES_AUTOVSCROLL | ES_WANTRETURN),
  };
  t.MarkStatusLine(IDC_CHECK_STATUS);
  t.MarkStatusLine(IDC_CHECK_HINT);
  return t;
}

}  // namespace

// Both languages are built on the first call and kept until the program ends, so the returned
// reference stays valid and a later language change only selects the other one. A language other
// than English gets the Japanese template.
const DialogTemplate& UpgradeDialogTemplate(UiLanguage language) {
  static const DialogTemplate japanese = MakeUpgradeDialog(UiLanguage::JAPANESE);
  static const DialogTemplate english = MakeUpgradeDialog(UiLanguage::ENGLISH);
  return language == UiLanguage::ENGLISH ? english : japanese;
}

const DialogTemplate& AboutBoxTemplate(UiLanguage language) {
  static const DialogTemplate japanese = MakeAboutBox(UiLanguage::JAPANESE);
  static const DialogTemplate english = MakeAboutBox(UiLanguage::ENGLISH);
  return language == UiLanguage::ENGLISH ? english : japanese;
}

const DialogTemplate& RouterCheckTemplate(UiLanguage language) {
  static const DialogTemplate japanese = MakeRouterCheck(UiLanguage::JAPANESE);
  static const DialogTemplate english = MakeRouterCheck(UiLanguage::ENGLISH);
  return language == UiLanguage::ENGLISH ? english : japanese;
}

// Runs before the sockets are started, because the message for a failed start is itself one of
// these strings.
void RegisterAppResources() {
  // Read once, so that the templates and strings of one registration are in the same language.
  const UiLanguage language = CurrentUiLanguage();
  platform::RegisterDialogTemplate(UpgradeDialogTemplate(language));
  platform::RegisterDialogTemplate(AboutBoxTemplate(language));
  platform::RegisterDialogTemplate(RouterCheckTemplate(language));

  platform::RegisterString(IDS_APP_TITLE, APP_TITLE);
  // ﾊﾞｰｼﾞｮﾝ情報(ZBFirmcast) (&A)...
  platform::RegisterString(IDS_ABOUTBOX, T(language, {"\xCA\xDE\xB0\xBC\xDE\xAE\xDD\x8F\xEE\x95\xF1(ZBFirmcast) (&A)...",
                                                      "&About ZBFirmcast..."}));
  // Windows ｿｹｯﾄの初期化に失敗しました。
  platform::RegisterString(IDP_SOCKETS_INIT_FAILED,
                           T(language, {"Windows \xBF\xB9\xAF\xC4\x82\xCC\x8F\x89\x8A\xFA\x89\xBB\x82\xC9\x8E\xB8\x94\x73\x82\xB5"
                                        "\x82\xDC\x82\xB5\x82\xBD\x81\x42",
                                        "Failed to initialize Windows sockets."}));
  // The About box loads this text for its version field; the file tag below is a separate string
  // and does not follow a change made here.
  platform::RegisterString(IDS_VERSION, "0.80b");
  platform::RegisterString(IDS_FILE_TAG, "V080");

  // Both sizes go under one id, so callers load the icon without choosing an image.
  platform::RegisterIcon(IDR_MAINFRAME, {
                                            platform::IconImage{32, g_iconMainframe32, g_iconMainframe32_size},
                                            platform::IconImage{16, g_iconMainframe16, g_iconMainframe16_size},
                                        });
  platform::SetApplicationTitle(APP_TITLE);
}

}  // namespace app_resources
