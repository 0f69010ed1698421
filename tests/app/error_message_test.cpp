// The error table and the message boxes built from it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/error_message_box.h"
#include "app/resources/app_resources.h"
#include "platform/clock.h"
#include "platform/message_box.h"
#include "platform/message_loop.h"
#include "platform/sjis_text.h"

namespace {

// Checks the program's error table entry by entry against a readable UTF-8 copy, then the lookup
// by code, then the message boxes built from the result. The program's Japanese texts are
// Shift_JIS bytes, so they are converted before they are compared with the copy. The box tests
// read the recorded message box history, which outlives a single box and a single test, so the
// fixture empties it first. The display language is global as well, and the test that switches it
// ends in Japanese.
struct Expected {
  int code;
  const char* utf8;
};

// The table in its order, with the texts as the user reads them.
const std::vector<Expected> TABLE = {
    {33041, "ﾈｯﾄﾜｰｸﾃﾞﾊﾞｲｽがｵｰﾌﾟﾝできません"},    {33055, "ﾈｯﾄﾜｰｸﾃﾞﾊﾞｲｽに異常が発生しました"},
    {33057, "TELNETの送信時にがｴﾗｰ発生しました"},   {33058, "TELNETの受信時にがｴﾗｰ発生しました"},
    {33071, "ｻｰﾊﾞ側から強制切断されました"},        {33073, "ﾙｰﾀからの応答がありません"},
    {33074, "指定されたﾛｸﾞｲﾝﾊﾟｽﾜｰﾄﾞが無効です"},   {33075, "指定された管理者ﾊﾟｽﾜｰﾄﾞが無効です"},
    {33076, "既に他者が管理者になっています"},      {33085, "ﾙｰﾀの機種名が違います"},
    {318, "ﾙｰﾀからｴﾗｰｽﾃｰﾀｽを受け取りました"},      {319, "ﾙｰﾀのﾊﾞｰｼﾞｮﾝが違います"},
    {321, "接続状態ﾎﾞｯｸｽに空きがありません"},       {322, "指定された相手先は既に接続しています"},
    {33297, "ﾈｯﾄﾜｰｸﾃﾞﾊﾞｲｽがｵｰﾌﾟﾝできません"},    {33298, "ﾈｯﾄﾜｰｸﾃﾞﾊﾞｲｽに異常が発生しました"},
    {33299, "相手からの応答がありません"},          {33300, "相手先からｴﾗｰ通知がありました"},
    {33301, "受信時の空きﾒﾓﾘが足りません"},         {32785, "空きﾒﾓﾘが足りません"},
    {32786, "指定されたﾌｧｲﾙがｵｰﾌﾟﾝできません"},   {32787, "ﾌｧｲﾙの読み込みができません"},
    {32788, "ﾌｧｲﾙの書き込みができません"},         {32789, "ﾌｧｲﾙの保存ができません"},
    {32801, "指定されたIPｱﾄﾞﾚｽが無効です"},        {32802, "指定されたﾊﾟｽﾜｰﾄﾞが無効です"},
    {32894, "その他のｴﾗｰが発生しました"},
};
// Code 32894 and the end entry carry this same text, so a result equal to it does not tell whether
// the code was found.
const char* const OTHER = "その他のｴﾗｰが発生しました";

std::string Utf8(const char* sjis) { return platform::SjisToUtf8(sjis); }

TEST(ErrorTable, HoldsTheCodesInOrderWithTheirTextsAndEndsWithTheEndEntry) {
  // Stops the test on a mismatch, because the loop below indexes the program's table by the size
  // of this copy.
  ASSERT_EQ(TABLE.size(), ERROR_TABLE_CODES);
  for (std::size_t i = 0; i < TABLE.size(); ++i) {
    EXPECT_EQ(g_errorTable[i].nCode, TABLE[i].code) << "entry " << i;
    EXPECT_EQ(Utf8(g_errorTable[i].text.japanese), TABLE[i].utf8) << "entry " << i;
    // Every text is valid Shift_JIS: it converts back to the same bytes.
    EXPECT_EQ(platform::Utf8ToSjis(TABLE[i].utf8).value_or(""), g_errorTable[i].text.japanese);
  }
  // The end entry lies one past the counted codes: with 27 codes at indexes 0 to 26 it is index
  // 27.
  EXPECT_EQ(g_errorTable[ERROR_TABLE_CODES].nCode, -1);
  EXPECT_EQ(Utf8(g_errorTable[ERROR_TABLE_CODES].text.japanese), OTHER);
}

TEST(ErrorTable, LookupFindsEveryCodeAndFallsBackForUnknownOnes) {
  for (const Expected& e : TABLE) EXPECT_EQ(Utf8(CErrorMessage::GetText(e.code)), e.utf8) << e.code;
  // Shared texts are looked up by code, so the first family's entry is found.
  EXPECT_EQ(CErrorMessage::GetText(33041), g_errorTable[0].text.japanese);
  // The values lie outside the table or in its gaps: 320 falls between 319 and 321, and 32790
  // comes right after 32789. The end entry's own code, -1, gives the fallback text too.
  for (int code : {0, 100, -1, 320, 32790, 0x7FFFFFFF, -32768})
    EXPECT_EQ(Utf8(CErrorMessage::GetText(code)), OTHER) << code;
}

class ErrorBoxTest : public ::testing::Test {
 protected:
  // Removes a handler and records that an earlier test may have left. Without a handler Show
  // returns IDOK without anyone answering, which lets these tests run without pumping the loop.
  void SetUp() override {
    app_resources::RegisterAppResources();
    platform::SetMessageBoxHandler(nullptr);
    platform::ClearMessageBoxHistory();
  }
  // Declared before the loop, which takes its address: members are built in this order and
  // destroyed in reverse, so the clock outlives the loop.
  platform::ManualClock clock;
  platform::MessageLoop loop{&clock};
};

TEST_F(ErrorBoxTest, ShowsOneLineOrTheExtraTextInAngleBracketsOnASecondLine) {
  // A null extra stands for a call without extra text, which differs from an empty one: the empty
  // string still produces a second line, "<>".
  struct Case {
    int code;
    const char* extra;
    std::string utf8;
  };
  const Case cases[] = {
      {32802, nullptr, "指定されたﾊﾟｽﾜｰﾄﾞが無効です"},
      {33300, "File not found", "相手先からｴﾗｰ通知がありました\n<File not found>"},
      {33300, "", "相手先からｴﾗｰ通知がありました\n<>"},
      {100, nullptr, OTHER},
      {33300, "%s%n<>", "相手先からｴﾗｰ通知がありました\n<%s%n<>>"},  // the router's text is data, never a format
  };
  for (const Case& c : cases) {
    // Emptied for each case, so the box just shown is the single record at index 0.
    platform::ClearMessageBoxHistory();
    int result = c.extra == nullptr ? CErrorMessageBox().Show(c.code) : CErrorMessageBox().Show(c.code, c.extra);
    EXPECT_EQ(result, IDOK);
    ASSERT_EQ(platform::MessageBoxHistory().size(), 1u) << c.code;
    const platform::MessageBoxRecord& box = platform::MessageBoxHistory()[0];
    EXPECT_EQ(Utf8(box.text.c_str()), c.utf8);
    EXPECT_EQ(box.caption, "ZB-Firmcast");
    EXPECT_EQ(box.style & MB_TYPEMASK, MB_OK);
    // None of these calls passes a style, so the exclamation icon and the lone OK button are the
    // defaults.
    EXPECT_EQ(box.style & MB_ICONMASK, MB_ICONEXCLAMATION);
  }
}

// In English every message is English, and the table keeps its shape: two
// codes share an English text exactly when they share the Japanese one.
TEST(ErrorTableInEnglish, EveryCodeHasItsOwnTranslationAndUnknownCodesTheFallback) {
  // The bound is inclusive so that the end entry needs a translation as well.
  for (std::size_t i = 0; i <= ERROR_TABLE_CODES; ++i) {
    const LocalizedText& a = g_errorTable[i].text;
    EXPECT_STRNE(a.english, "") << "entry " << i;
    // Looks the entry up by its own code, so a code listed twice with different texts would fail
    // here.
    EXPECT_STREQ(CErrorMessage::GetText(g_errorTable[i].nCode, UiLanguage::ENGLISH),
                 i < ERROR_TABLE_CODES ? a.english : g_errorTable[ERROR_TABLE_CODES].text.english);
    EXPECT_STREQ(CErrorMessage::GetText(g_errorTable[i].nCode, UiLanguage::JAPANESE),
                 i < ERROR_TABLE_CODES ? a.japanese : g_errorTable[ERROR_TABLE_CODES].text.japanese);
    for (std::size_t j = i + 1; j <= ERROR_TABLE_CODES; ++j) {
      const LocalizedText& b = g_errorTable[j].text;
      // Compares in both directions. Codes 33041 and 33297 share their Japanese text and must
      // share the English one, while 33073 and 33299 differ in Japanese and must differ in
      // English.
      EXPECT_EQ(std::string(a.japanese) == b.japanese, std::string(a.english) == b.english)
          << "entries " << i << " and " << j;
    }
  }
  for (int code : {0, 100, -1, 320})
    EXPECT_STREQ(CErrorMessage::GetText(code, UiLanguage::ENGLISH), "An unknown error occurred.") << code;
}

TEST_F(ErrorBoxTest, BoxesSpeakTheProgramsLanguageWithTheSameCaption) {
  SetUiLanguage(UiLanguage::ENGLISH);
  CErrorMessageBox().Show(32802);
  CErrorMessageBox().Show(33300, "File not found");
  // Switches back before the third box, which shows that the language counts at the time of each
  // Show, and leaves Japanese set for the tests that follow.
  SetUiLanguage(UiLanguage::JAPANESE);
  CErrorMessageBox().Show(32802);
  ASSERT_EQ(platform::MessageBoxHistory().size(), 3u);
  EXPECT_EQ(platform::MessageBoxHistory()[0].text, "Invalid password.");
  EXPECT_EQ(platform::MessageBoxHistory()[1].text, "The other side reported an error.\n<File not found>");
  EXPECT_EQ(Utf8(platform::MessageBoxHistory()[2].text.c_str()), "指定されたﾊﾟｽﾜｰﾄﾞが無効です");
  for (const platform::MessageBoxRecord& box : platform::MessageBoxHistory()) {
    EXPECT_EQ(box.caption, "ZB-Firmcast");
    EXPECT_EQ(box.style & MB_ICONMASK, MB_ICONEXCLAMATION);
  }
}

TEST_F(ErrorBoxTest, AStyleThatNamesAnIconKeepsIt) {
  // The null extra is passed only to reach the style argument; the icon named there replaces the
  // default exclamation mark.
  CErrorMessageBox().Show(33299, nullptr, MB_OK | MB_ICONINFORMATION);
  ASSERT_EQ(platform::MessageBoxHistory().size(), 1u);
  EXPECT_EQ(platform::MessageBoxHistory()[0].style & MB_ICONMASK, MB_ICONINFORMATION);
}

}  // namespace
