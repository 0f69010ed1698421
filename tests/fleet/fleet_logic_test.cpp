// The fleet's parts on their own: the fleet file, the report fields, the
// table and the plain lines.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "fleet/fleet_file.h"
#include "fleet/fleet_protocol.h"
#include "platform/signal_pipe.h"
#include "cli/fleet_table.h"
#include "cli/fleet_texts.h"
#include "texts/text_width.h"

using namespace cli;
using namespace fleet;

namespace {

// The parser's verdict, its fault in the command line's words.
bool Parse(const std::string& strText, FleetFile& f, std::string& strError) {
  FleetFileError error;
  const bool bParsed = ParseFleetText(strText, f, error);
  strError = bParsed ? "" : FleetFileFaultText(error);
  return bParsed;
}

bool Read(const std::string& strPath, FleetFile& f, std::string& strError) {
  FleetFileError error;
  platform::CSignalPipe signals;
  const bool bRead = ReadFleetFile(strPath, signals, f, error);
  strError = bRead ? "" : FleetFileErrorText(strPath, error);
  return bRead;
}

TEST(FleetFile, AddressesCommentsAndPasswords) {
  FleetFile f;
  std::string strError;
  ASSERT_TRUE(Parse("# shops\n\n192.168.0.1\r\n  192.168.0.2   # second floor\n"
                             "10.0.0.1 pw#1 adm   # own passwords\n\t\n10.0.0.2 secret\n",
                             f, strError))
      << strError;
  ASSERT_EQ(f.vecRouters.size(), 4u);
  EXPECT_EQ(f.vecRouters[0].strAddress, "192.168.0.1");
  EXPECT_EQ(f.vecRouters[0].nLine, 3);
  EXPECT_FALSE(f.vecRouters[0].bOwnPasswords);
  EXPECT_EQ(f.vecRouters[1].strAddress, "192.168.0.2");
  EXPECT_TRUE(f.vecRouters[2].bOwnPasswords);
  EXPECT_EQ(f.vecRouters[2].strLogin, "pw#1");  // "#" inside a word is part of it
  EXPECT_EQ(f.vecRouters[2].strAdmin.value_or("-"), "adm");
  EXPECT_EQ(f.vecRouters[3].strLogin, "secret");
  EXPECT_FALSE(f.vecRouters[3].strAdmin.has_value());
  EXPECT_TRUE(f.bAnyPasswords);
  EXPECT_FALSE(f.bAllPasswords);

  ASSERT_TRUE(Parse("10.0.0.1 a\n10.0.0.2 b c\n", f, strError));
  EXPECT_TRUE(f.bAllPasswords);
  ASSERT_TRUE(Parse("10.0.0.1\n", f, strError));
  EXPECT_FALSE(f.bAnyPasswords);

  struct Refused {
    std::string strText;
    const char* szWhy;
  };
  const Refused refused[] = {
      {"192.168.0.1\n192.168.0.2\n192.168.0.1\n", "3 行目: ルータ 192.168.0.1 が 2 回書かれています"},
      {"router1\n", "1 行目: \"router1\" は IPv4 アドレス (192.168.0.1 の形) ではありません"},
      {"192.168.0.256\n", "は IPv4 アドレス"},
      {"192.168.000.001\n", "は IPv4 アドレス"},
      {"192.168.0.1 123456789\n", "1 行目: ログインパスワードが 8 バイトより長くなっています"},
      {"192.168.0.1 a 123456789\n", "1 行目: 管理者パスワードが 8 バイトより長くなっています"},
      {"192.168.0.1 a b c\n", "1 行目: アドレスと 2 つのパスワードより後ろに語があります"},
      {"# nothing\n\n", "ファイルにルータのアドレスがありません"},
      // One router under two spellings, and control bytes anywhere.
      {std::string("10.0.0.1\n10.0.0.1\0\n", 19), "2 行目: 9 バイト目に制御文字 \\x00 があります"},
      {std::string("10.0.0.1\0 10.0.0.2\n", 19), "1 行目: 9 バイト目に制御文字 \\x00 があります"},
      {"10.0.0.1 pw\x1b[31m123456789\n", "1 行目: 12 バイト目に制御文字 \\x1B があります"},
      {"10.0.0.1\n# \x1b]0;title\x07\n", "2 行目: 3 バイト目に制御文字 \\x1B があります"},
      {"10.0.0.1\n\n10.0.0.1 # again\n", "3 行目: ルータ 10.0.0.1 が 2 回書かれています (最初は 1 行目)"},
      // A password is measured in the router's Shift_JIS, and must have a form there.
      {"192.168.0.1 \xf0\x9f\x98\x80\n", "1 行目: ログインパスワードにルータが受け取れない文字 (Shift_JIS にない文字) があります"},
      {"192.168.0.1 あいうえお\n", "1 行目: ログインパスワードが 8 バイトより長くなっています"},
      // A long bad word is cut short.
      {std::string(5000, '9') + "\n", "1 行目: \"9999999999999999999999999999999999999999999999999999999999999999...\" は IPv4"},
  };
  for (const Refused& r : refused) {
    strError.clear();
    EXPECT_FALSE(Parse(r.strText, f, strError)) << r.strText;
    EXPECT_NE(strError.find(r.szWhy), std::string::npos) << strError;
    EXPECT_EQ(strError.find("123456789"), std::string::npos) << "a password in a message";
    EXPECT_LT(strError.size(), 200u) << strError;
  }
  // Four Japanese characters are 8 bytes in Shift_JIS (12 in UTF-8): taken.
  ASSERT_TRUE(Parse("192.168.0.1 あいうえ\n", f, strError)) << strError;
  EXPECT_EQ(f.vecRouters[0].strLogin, "あいうえ");
}

TEST(FleetFile, PasswordsOnlyInAFileOfItsOwner) {
  char szPath[] = "/tmp/fleet-file-XXXXXX";
  int fd = mkstemp(szPath);
  ASSERT_GE(fd, 0);
  close(fd);
  auto write = [&](const char* szText, mode_t mode) {
    std::ofstream(szPath) << szText;
    chmod(szPath, mode);
  };
  FleetFile f;
  std::string strError;
  write("10.0.0.1 secret\n", 0644);
  EXPECT_FALSE(Read(szPath, f, strError));
  EXPECT_NE(strError.find("のアクセス権 0644 は緩すぎます"), std::string::npos) << strError;
  EXPECT_EQ(strError.find("secret"), std::string::npos);
  write("10.0.0.1 secret\n", 0640);
  EXPECT_FALSE(Read(szPath, f, strError));
  write("10.0.0.1 secret\n", 0600);
  EXPECT_TRUE(Read(szPath, f, strError)) << strError;
  write("10.0.0.1\n", 0644);  // no passwords: anyone may read it
  EXPECT_TRUE(Read(szPath, f, strError)) << strError;
  unlink(szPath);
  EXPECT_FALSE(Read(szPath, f, strError));
  EXPECT_NE(strError.find("ルータの一覧 '" + std::string(szPath) + "' を開けません: "), std::string::npos) << strError;
}

// A caller that keeps the list off the disk hands it over on a pipe
// (/dev/fd/N); a pipe from pipe(2) is its owner's alone, so passwords on its
// lines are taken. A directory is still no list.
TEST(FleetFile, ReadFromAPipeNotFromADirectory) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const std::string strText = "10.0.0.1 secret\n10.0.0.2\n";
  ASSERT_EQ(write(fds[1], strText.data(), strText.size()), static_cast<ssize_t>(strText.size()));
  close(fds[1]);
  FleetFile f;
  std::string strError;
  EXPECT_TRUE(Read("/dev/fd/" + std::to_string(fds[0]), f, strError)) << strError;
  close(fds[0]);
  ASSERT_EQ(f.vecRouters.size(), 2u);
  EXPECT_EQ(f.vecRouters[0].strLogin, "secret");
  EXPECT_EQ(f.vecRouters[1].strAddress, "10.0.0.2");

  char szDir[] = "/tmp/fleet-dir-XXXXXX";
  ASSERT_NE(mkdtemp(szDir), nullptr);
  EXPECT_FALSE(Read(szDir, f, strError));
  EXPECT_NE(strError.find("' は通常のファイルでもパイプでもありません"), std::string::npos) << strError;
  rmdir(szDir);
}

TEST(FleetChildLine, EventsOfTheMachineLines) {
  struct Case {
    const char* szLine;
    ChildEvent::Kind kind;
    int nValue;
    const char* szText;
  };
  const Case cases[] = {
      {"status\tファイルを送信しています...", ChildEvent::STATUS, 0, "ファイルを送信しています..."},
      {"status\t", ChildEvent::STATUS, 0, ""},
      {"percent\t42", ChildEvent::PERCENT, 42, ""},
      {"percent\t4x", ChildEvent::UNKNOWN, 0, ""},
      {"flash\t17", ChildEvent::FLASH, 17, ""},
      {"report\t{\"a\":1}", ChildEvent::REPORT, 0, "{\"a\":1}"},
      {"percent 42", ChildEvent::UNKNOWN, 0, ""},
      {"bogus\t1", ChildEvent::UNKNOWN, 0, ""},
  };
  for (const Case& c : cases) {
    ChildEvent e = ParseChildLine(c.szLine);
    EXPECT_EQ(e.kind, c.kind) << c.szLine;
    EXPECT_EQ(e.nValue, c.nValue) << c.szLine;
    EXPECT_EQ(e.strText, c.szText) << c.szLine;
  }
  // What the child writes, the parent reads back: one line each, ending once.
  struct Written {
    std::string strLine;
    ChildEvent::Kind kind;
    int nValue;
    const char* szText;
  };
  const Written written[] = {
      {ChildStatusLine("FROM に書き込みしています..."), ChildEvent::STATUS, 0, "FROM に書き込みしています..."},
      {ChildPercentLine(73), ChildEvent::PERCENT, 73, ""},
      {ChildFlashLine(42), ChildEvent::FLASH, 42, ""},
      {ChildReportLine("{\"result\":\"ok\"}"), ChildEvent::REPORT, 0, "{\"result\":\"ok\"}"},
  };
  for (const Written& w : written) {
    ASSERT_EQ(w.strLine.find('\n'), w.strLine.size() - 1) << w.strLine;
    ChildEvent e = ParseChildLine(w.strLine.substr(0, w.strLine.size() - 1));
    EXPECT_EQ(e.kind, w.kind) << w.strLine;
    EXPECT_EQ(e.nValue, w.nValue) << w.strLine;
    EXPECT_EQ(e.strText, w.szText) << w.strLine;
  }
  EXPECT_EQ(ChildPasswordInput("pw1", ""), "pw1\n\n");
}

TEST(FleetTable, WidthsOfJapaneseTextAndCutting) {
  struct Case {
    const char* szText;
    int nWidth;    // DisplayWidth
    int nColumns;  // FitWidth to these columns...
    const char* szFit;  // ...gives this
  };
  const Case cases[] = {
      {"abc", 3, 10, "abc"},
      {"ファイル", 8, 5, "ファ"},  // no half character
      {"ﾛｸﾞｲﾝ", 5, 3, "ﾛｸﾞ"},     // half-width katakana: one column each
      {"待機中", 6, 6, "待機中"},
      {"\xff\xfe", 2, 1, "\xff"},  // bytes that are no UTF-8: one column each
      {"\xe3" "ab", 3, 2, "\xe3" "a"},  // a lead byte without its continuation
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DisplayWidth(c.szText), c.nWidth) << c.szText;
    EXPECT_EQ(FitWidth(c.szText, c.nColumns), c.szFit) << c.szText;
  }

  // A status text too long for its column is cut at a whole character; a
  // wide character that would straddle the column's edge leaves a space.
  RouterRow row;
  row.strAddress = "10.0.0.1";
  row.phase = RouterPhase::RUNNING;
  row.bStarted = true;
  row.strStatus = "ルータのファームウェアを書き換えています (FROM)";  // 46 columns
  std::string strLine = TableLines({row}, 200, 10, 0)[0];
  EXPECT_EQ(strLine.substr(0, strLine.find('[')),
            "10.0.0.1         ルータのファームウェアを書き換  ");
  row.strStatus = "a" + row.strStatus;  // the edge now falls in the middle of a wide character
  strLine = TableLines({row}, 200, 10, 0)[0];
  EXPECT_EQ(strLine.substr(0, strLine.find('[')),
            "10.0.0.1         aルータのファームウェアを書き   ");
}

TEST(FleetTable, RowsSummaryAndWhatFitsTheTerminal) {
  std::vector<RouterRow> rows(6);
  for (size_t i = 0; i < rows.size(); ++i) rows[i].strAddress = "10.0.0." + std::to_string(i + 1);
  rows[0].phase = RouterPhase::OK;
  rows[0].bStarted = true;
  rows[0].nPercent = 100;
  rows[0].strStatus = "転送は正常に終了しました";
  rows[0].strResult = "ok";
  rows[1].phase = RouterPhase::FAILED;
  rows[1].bStarted = true;
  rows[1].strResult = "error 33074 (0x8132): 指定されたﾛｸﾞｲﾝﾊﾟｽﾜｰﾄﾞが無効です";
  rows[2].phase = RouterPhase::RUNNING;
  rows[2].bStarted = true;
  rows[2].nPercent = 50;
  rows[2].strStatus = "ファイルを送信しています...";
  rows[3].phase = RouterPhase::RUNNING;
  rows[3].bStarted = true;
  rows[3].nPercent = 100;
  rows[3].nFlashSeconds = 42;
  rows[3].strStatus = "FROM に書き込みしています...";

  std::vector<std::string> lines = TableLines(rows, 200, 50, 75);
  ASSERT_EQ(lines.size(), 7u);
  // The rollout's wave or wait goes before the counts of the summary line.
  EXPECT_EQ(TableLines(rows, 200, 50, 75, "ウェーブ 2/4").back().rfind("ウェーブ 2/4  成功 1  失敗 1  ", 0), 0u);
  EXPECT_EQ(lines[2], "10.0.0.3         ファイルを送信しています...     [##########----------]  50%  ");
  EXPECT_NE(lines[3].find("FROM に書き込みしています...    [####################] 100%  書き込み待ち 42/180 s"),
            std::string::npos)
      << lines[3];
  EXPECT_NE(lines[1].find("error 33074 (0x8132)"), std::string::npos);
  // Wide characters take two columns: the bar starts in the same column on every line.
  EXPECT_EQ(lines[4], "10.0.0.5         待機中                          [--------------------]       ");
  EXPECT_EQ(lines[6], "成功 1  失敗 1  実行中 2  待機中 2  経過 1:15");
  for (const std::string& s : lines) {
    if (s.find('[') != std::string::npos) {
      EXPECT_EQ(DisplayWidth(s.substr(0, s.find('['))), 49) << s;
    }
  }
  for (const std::string& s : lines) EXPECT_EQ(s.find('\x1b'), std::string::npos);

  // A narrow terminal cuts every line to its width.
  for (const std::string& s : TableLines(rows, 40, 50, 0)) EXPECT_LE(DisplayWidth(s), 40) << s;
  // The whole flash-write wait fits a terminal of 100 columns.
  std::vector<RouterRow> flash = {rows[3]};
  flash[0].nFlashSeconds = 180;
  std::string strFlash = TableLines(flash, 100, 50, 0)[0];
  EXPECT_EQ(strFlash.substr(strFlash.size() - 28), "書き込み待ち 180/180 s") << strFlash;

  // A short terminal: running and failed routers first, then a count of the rest.
  lines = TableLines(rows, 200, 6, 0);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0].substr(0, 8), "10.0.0.2");
  EXPECT_EQ(lines[1].substr(0, 8), "10.0.0.3");
  EXPECT_EQ(lines[2].substr(0, 8), "10.0.0.4");
  EXPECT_EQ(lines[3], "... ほかに 3 台");
}

TEST(FleetTable, FramesAreDrawnOverEachOther) {
  CTableScreen screen;
  EXPECT_EQ(screen.Redraw({"a", "b", "sum"}), "\r\x1b[2Ka\n\r\x1b[2Kb\n\r\x1b[2Ksum\n");
  EXPECT_EQ(screen.Redraw({"a2", "b2", "sum2"}), "\x1b[3A\r\x1b[2Ka2\n\r\x1b[2Kb2\n\r\x1b[2Ksum2\n");
  EXPECT_EQ(screen.Redraw({"x", "sum3"}), "\x1b[3A\r\x1b[2Kx\n\r\x1b[2Ksum3\n\x1b[J");
}

TEST(FleetPlain, LinesCarryTheAddressAndNoControlCharacters) {
  EXPECT_EQ(PlainLine("10.0.0.1", "ファイルを送信しています..."), "10.0.0.1: ファイルを送信しています...\n");
  EXPECT_EQ(PlainLine("10.0.0.1", "a\x1b[2Kb\r\nc"), "10.0.0.1: a [2Kb  c\n");
}

}  // namespace
