// Shift_JIS conversion and the application's resources.
#include <gtest/gtest.h>

#include <string>

#include "app/resources/app_resources.h"
#include "platform/message_box.h"
#include "platform/resources.h"
#include "platform/sjis_text.h"

namespace {

// Seven half-width characters take one byte each and the two kanji two each, so 27 bytes of UTF-8
// become 11 bytes of Shift_JIS. Comparing in both directions shows that the half-width forms are
// not widened on the way.
TEST(SjisText, ConvertsBothWaysAndKeepsHalfWidthKatakana) {
  // ﾊﾟｽﾜｰﾄﾞ管理 : half-width katakana are single bytes A1-DF.
  const std::string utf8 = "\xEF\xBE\x8A\xEF\xBE\x9F\xEF\xBD\xBD\xEF\xBE\x9C\xEF\xBD\xB0\xEF\xBE\x84\xEF\xBE\x9E\xE7\xAE\xA1\xE7\x90\x86";
  const std::string sjis = "\xCA\xDF\xBD\xDC\xB0\xC4\xDE\x8A\xC7\x97\x9D";
  EXPECT_EQ(platform::Utf8ToSjis(utf8), sjis);
  EXPECT_EQ(platform::SjisToUtf8(sjis), utf8);
  // Empty input counts as a success: an optional without a value would compare unequal to the
  // empty string.
  EXPECT_EQ(platform::Utf8ToSjis(""), std::string());
}

// The two directions treat bad input differently. Encoding gives no value at all, even when a good
// "a" comes before the bad character, while decoding carries on and puts U+FFFD in place of the
// broken byte.
TEST(SjisText, RefusesWhatShiftJisCannotHoldAndShowsBrokenBytesAsReplacement) {
  EXPECT_FALSE(platform::Utf8ToSjis("a\xF0\x9F\x98\x80"));  // U+1F600
  EXPECT_FALSE(platform::Utf8ToSjis("\xC3\xA9"));            // é
  EXPECT_FALSE(platform::Utf8ToSjis("\xFF"));                // no UTF-8
  EXPECT_EQ(platform::SjisToUtf8("a\x82"), "a\xEF\xBF\xBD");  // lead byte at the end
  // The invalid byte is replaced alone, and the "z" after it must survive rather than be swallowed
  // as a trail byte.
  EXPECT_EQ(platform::SjisToUtf8("\xA0z"), "\xEF\xBF\xBDz");
}

TEST(SjisText, CharacterSteps) {
  // The characters start at offsets 0, 1 and 3, and the text is 4 bytes long. Offset 4 is
  // therefore the end, where the length must be 0.
  std::string text = "a\x8E\x77\xCA";  // a 指 ﾊ
  EXPECT_EQ(platform::SjisCharLength(text, 0), 1u);
  EXPECT_EQ(platform::SjisCharLength(text, 1), 2u);
  EXPECT_EQ(platform::SjisCharLength(text, 3), 1u);
  EXPECT_EQ(platform::SjisCharLength(text, 4), 0u);
  platform::SjisPopBack(text);
  EXPECT_EQ(text, "a\x8E\x77");
  // The last byte, 0x77, is also ASCII "w", so looking at it alone is not enough. Both bytes of
  // the character have to go together, leaving "a".
  platform::SjisPopBack(text);
  EXPECT_EQ(text, "a");
}

// Each Shift_JIS text of the resources against iconv's conversion of the
// UTF-8 text it stands for.
struct TextCase {
  int templateId;  // 0: string table
  int id;          // control id, or string id
  const char* utf8;
};

class ResourceTexts : public ::testing::TestWithParam<TextCase> {};

// Finds the text by the two ids: template 0 means the string table, and control id 0 within a
// template means its caption. A failed lookup returns a marker text, so the comparison fails with
// a readable message instead of dereferencing null.
std::string ResourceText(const TextCase& c) {
  if (c.templateId == 0) return LoadStringText(static_cast<UINT>(c.id));
  const platform::DialogTemplate* t = platform::FindDialogTemplate(static_cast<UINT>(c.templateId));
  if (t == nullptr) return "<no template>";
  if (c.id == 0) return t->caption;
  const platform::ControlTemplate* control = t->FindControl(c.id);
  return control ? control->text : "<no control>";
}

TEST_P(ResourceTexts, MatchIconvConversion) {
  // Each case registers the resources itself so that it can run alone, which means registration
  // must tolerate being repeated in one process.
  app_resources::RegisterAppResources();
  const TextCase& c = GetParam();
  std::optional<std::string> expected = platform::Utf8ToSjis(c.utf8);
  // Stops the case before the dereference below if the expected text itself cannot be converted.
  ASSERT_TRUE(expected);
  EXPECT_EQ(ResourceText(c), *expected) << c.utf8;
}

// The literals are passed on as UTF-8, so this file must be saved and compiled as UTF-8. A changed
// resource text needs the same change here.
INSTANTIATE_TEST_SUITE_P(
    All, ResourceTexts,
    ::testing::Values(
        TextCase{0, IDS_APP_TITLE, "ZB-Firmcast"},
        TextCase{0, IDS_ABOUTBOX, "ﾊﾞｰｼﾞｮﾝ情報(ZBFirmcast) (&A)..."},
        TextCase{0, IDP_SOCKETS_INIT_FAILED, "Windows ｿｹｯﾄの初期化に失敗しました。"},
        TextCase{0, IDS_VERSION, "0.80b"}, TextCase{0, IDS_FILE_TAG, "V080"},
        TextCase{IDD_UPGRADE_DIALOG, 0, "ZB-Firmcast"},
        TextCase{IDD_UPGRADE_DIALOG, IDC_EXECUTE, "実行(&T)"},
        TextCase{IDD_UPGRADE_DIALOG, IDC_SEPARATE_ADMIN, "ﾊﾟｽﾜｰﾄﾞを管理者ﾊﾟｽﾜｰﾄﾞと区別して指定する"},
        TextCase{IDD_UPGRADE_DIALOG, IDCANCEL, "終了(&E)"},
        TextCase{IDD_UPGRADE_DIALOG, IDC_ADDRESS_LABEL, "ﾙｰﾀのｱﾄﾞﾚｽ"},
        TextCase{IDD_UPGRADE_DIALOG, IDC_PASSWORD_LABEL, "ﾛｸﾞｲﾝﾊﾟｽﾜｰﾄﾞ"},
        TextCase{IDD_UPGRADE_DIALOG, IDC_PERCENT_SIGN, "%"},
        TextCase{IDD_UPGRADE_DIALOG, IDC_PROGRESS_GROUP, "経過表示"},
        TextCase{IDD_UPGRADE_DIALOG, IDC_ADMIN_LABEL, "管理者ﾊﾟｽﾜｰﾄﾞ"},
        TextCase{IDD_ABOUTBOX, 0, "ﾊﾞｰｼﾞｮﾝ情報 ZBFirmcast"},
        TextCase{IDD_ABOUTBOX, IDC_ABOUT_TITLE, "ZB-Firmcast Ver."},
        TextCase{IDD_ABOUTBOX, IDC_ABOUT_TEXT,
                 "このソフトウェアは、QUARNE ZB-Series 専用のリビジョンアップ用ソフトウェア です。"},
        TextCase{IDD_ABOUTBOX, IDC_ABOUT_FIRMWARE, "ファームウェア: 983,040 バイト"},
        TextCase{IDD_ABOUTBOX, IDOK, "OK"},
        TextCase{IDD_ROUTER_CHECK, 0, "ZB-Firmcast"},
        TextCase{IDD_ROUTER_CHECK, IDOK, "OK"},
        TextCase{IDD_ROUTER_CHECK, IDC_CHECK_STATUS, "ルータを検索しています..."}));

TEST(AppResources, TemplatesGeometryStylesAndTabOrder) {
  using namespace platform;
  app_resources::RegisterAppResources();
  const DialogTemplate* main = FindDialogTemplate(IDD_UPGRADE_DIALOG);
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(main->cx, 229);
  EXPECT_EQ(main->cy, 151);
  EXPECT_EQ(main->fontFace, *Utf8ToSjis("ＭＳ Ｐゴシック"));
  EXPECT_EQ(main->fontPoints, 9);
  EXPECT_TRUE(main->style & WS_SYSMENU);
  std::vector<int> order;
  for (const ControlTemplate& c : main->controls) order.push_back(c.id);
  // The vector comparison checks order as well as content, so adding, removing or moving a control
  // in the template means updating this list.
  EXPECT_EQ(order, (std::vector<int>{1016, 1003, 1000, 1005, 1004, 2, 1011, 1012, 1007, 1008, 1041, 1014, 1013, 1015}));
  const ControlTemplate* address = main->FindControl(IDC_ADDRESS);
  EXPECT_EQ(address->kind, ControlKind::COMBO_BOX);
  // For a combo box the template height includes the opened list, which is why 135 is much more
  // than one line of text.
  EXPECT_EQ((std::vector<int>{address->x, address->y, address->cx, address->cy}), (std::vector<int>{82, 7, 120, 135}));
  // Without this style, typing stops when the text fills the width of the edit field.
  EXPECT_FALSE(address->style & CBS_AUTOHSCROLL);
  EXPECT_TRUE(main->FindControl(IDC_EXECUTE)->style & WS_DISABLED);
  EXPECT_TRUE(main->FindControl(IDC_LOGIN_PASSWORD)->style & ES_PASSWORD);
  EXPECT_TRUE(main->FindControl(IDC_ADMIN_PASSWORD)->style & ES_PASSWORD);
  EXPECT_TRUE(main->FindControl(IDC_PERCENT)->style & ES_RIGHT);
  EXPECT_FALSE(main->FindControl(IDC_STATUS)->style & WS_BORDER);

  const DialogTemplate* about = FindDialogTemplate(IDD_ABOUTBOX);
  ASSERT_NE(about, nullptr);
  EXPECT_EQ(about->cx, 217);
  EXPECT_EQ(about->cy, 108);
  EXPECT_EQ(about->controls.front().kind, ControlKind::ICON);
  EXPECT_EQ(about->controls.front().iconId, IDR_MAINFRAME);
  EXPECT_TRUE(about->FindControl(IDOK)->style & BS_DEFPUSHBUTTON);

  const DialogTemplate* check = FindDialogTemplate(IDD_ROUTER_CHECK);
  ASSERT_NE(check, nullptr);
  EXPECT_EQ(check->cx, 210);
  EXPECT_EQ(check->cy, 117);
  EXPECT_FALSE(check->style & WS_SYSMENU);  // no close box
  EXPECT_TRUE(check->FindControl(IDOK)->style & WS_DISABLED);
  const ControlTemplate* hint = check->FindControl(IDC_CHECK_HINT);
  // Masking and then comparing requires all five bits at once. A plain test of the masked value
  // would pass with just one of them set.
  EXPECT_EQ(hint->style & (ES_MULTILINE | ES_READONLY | WS_BORDER | ES_AUTOVSCROLL | ES_WANTRETURN),
            ES_MULTILINE | ES_READONLY | WS_BORDER | ES_AUTOVSCROLL | ES_WANTRETURN);
}

TEST(AppResources, IconHasBothSizesAsPngAndTitleIsTheBoxCaption) {
  app_resources::RegisterAppResources();
  // A known icon id comes back unchanged as the handle, and 0 means there is no such icon.
  EXPECT_EQ(LoadIcon(IDR_MAINFRAME), IDR_MAINFRAME);
  EXPECT_EQ(LoadIcon(999), 0u);
  const auto& images = platform::FindIcon(IDR_MAINFRAME);
  // The size must hold before the elements are indexed. The order counts too: 32 pixels first,
  // then 16.
  ASSERT_EQ(images.size(), 2u);
  EXPECT_EQ(images[0].size, 32);
  EXPECT_EQ(images[1].size, 16);
  for (const auto& image : images) {
    // Makes sure there is more than the 8-byte signature before those bytes are read.
    ASSERT_GT(image.pngSize, 8u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(image.png), 8), std::string("\x89PNG\r\n\x1A\n", 8));
  }
  EXPECT_EQ(platform::ApplicationTitle(), "ZB-Firmcast");
  // Starts with a non-empty value to show that a failed load clears the output rather than leaving
  // the old text in it.
  std::string missing = "x";
  EXPECT_FALSE(LoadString(4242, missing));
  EXPECT_EQ(missing, "");
}

}  // namespace
