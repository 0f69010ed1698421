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

#include "fleet/child_reporter.h"
#include "fleet/fleet_file.h"
#include "fleet/fleet_protocol.h"
#include "platform/signal_pipe.h"
#include "cli/fleet_table.h"
#include "cli/fleet_texts.h"
#include "cli/cli_language.h"
#include "cli/cli_texts.h"
#include "cli/plan_text.h"
#include "tftp/tftp_client.h"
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

// A list saved by an editor that puts a byte-order mark first reads as the
// same list; a mark anywhere else is no part of an address.
TEST(FleetFile, AByteOrderMarkAtTheStartIsPassedOver) {
  FleetFile f;
  std::string strError;
  ASSERT_TRUE(Parse("\xEF\xBB\xBF" "127.0.1.1\r\n127.0.1.2 pw\r\n", f, strError)) << strError;
  ASSERT_EQ(f.vecRouters.size(), 2u);
  EXPECT_EQ(f.vecRouters[0].strAddress, "127.0.1.1");
  EXPECT_EQ(f.vecRouters[1].strLogin, "pw");
  EXPECT_FALSE(Parse("127.0.1.1\n\xEF\xBB\xBF" "127.0.1.2\n", f, strError));
  EXPECT_NE(strError.find("2 行目: \"\xEF\xBB\xBF" "127.0.1.2\" は IPv4"), std::string::npos) << strError;
}

// The list on standard input (--routers -): read from the descriptor under
// the rules of a file, and a writer that never ends is no reason to wait
// once a signal that stops a run has come.
TEST(FleetFile, ReadFromADescriptorUntilItEndsOrASignal) {
  int list[2];
  ASSERT_EQ(pipe(list), 0);
  ASSERT_EQ(write(list[1], "10.0.0.1 secret\n", 16), 16);
  platform::CSignalPipe signals;
  ASSERT_TRUE(signals.IsOpen());
  ASSERT_EQ(::raise(SIGTERM), 0);
  FleetFile f;
  FleetFileError error;
  EXPECT_FALSE(ReadFleetInput(list[0], signals, f, error));
  EXPECT_EQ(error.fault, FleetFileFault::Interrupted);
  EXPECT_EQ(error.nSignal, SIGTERM);
  close(list[1]);
  error = {};
  EXPECT_TRUE(ReadFleetInput(list[0], signals, f, error));
  ASSERT_EQ(f.vecRouters.size(), 1u);
  EXPECT_EQ(f.vecRouters[0].strLogin, "secret");
  close(list[0]);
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

// The child tells its parent each tenth at once and the steps between at
// most every 100 ms of its clock, a step held back with the next status,
// flash second or the end; its revision once, its report line last.
TEST(FleetChildLine, TheChildsPercentIsThinnedAndNothingIsLost) {
  char szPath[] = "/tmp/child-lines-XXXXXX";
  const int nFd = mkstemp(szPath);
  ASSERT_GE(nFd, 0);
  unlink(szPath);
  CChildReporter child(nFd);
  child.Status("sending", 0);
  child.Percent(1, 0);     // the first: at once
  child.Percent(2, 50);    // the same tenth within 100 ms: held
  child.Percent(3, 120);   // 120 ms after the last sent: at once
  child.Percent(10, 130);  // a new tenth: at once
  child.Percent(11, 140);  // held...
  child.Tick(-1, 150);     // ...and sent with the next tick
  child.Percent(12, 160);  // held...
  child.Status("writing", 170);  // ...and sent before the new status
  child.Tick(3, 180);
  child.Tick(3, 1180);     // the same second of the flash wait: once
  ReportLine line;
  line.strAddress = "10.0.0.1";
  line.revisionBefore = "3.01.07";
  line.phase = fleet::ReportPhase::Transfer;
  child.Progress(line, "transfer", true);
  child.Progress(line, "verify", true);
  child.Percent(13, 1200);
  child.Finish(1250);
  child.Report(line);
  std::string strText(static_cast<size_t>(lseek(nFd, 0, SEEK_END)), '\0');
  ASSERT_EQ(pread(nFd, strText.data(), strText.size(), 0), static_cast<ssize_t>(strText.size()));
  close(nFd);
  EXPECT_EQ(strText.substr(0, strText.find("report\t")),
            "status\tsending\npercent\t1\npercent\t3\npercent\t10\npercent\t11\npercent\t12\nstatus\twriting\n"
            "flash\t3\nrevision\t3.01.07\nphase\ttransfer\nphase\tverify\npercent\t13\n");
  EXPECT_EQ(strText.find("report\t"), strText.rfind('\n', strText.size() - 2) + 1) << strText;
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
  // At 60 columns the status has 30 of them: the address, the status, the
  // smallest bar and the percent.
  std::string strLine = TableLines({row}, 60, 10, 0)[0];
  EXPECT_EQ(strLine.substr(0, strLine.find('[')), "10.0.0.1  ルータのファームウェアを書き換  ");
  row.strStatus = "a" + row.strStatus;  // the edge now falls in the middle of a wide character
  strLine = TableLines({row}, 60, 10, 0)[0];
  EXPECT_EQ(strLine.substr(0, strLine.find('[')), "10.0.0.1  aルータのファームウェアを書き   ");
  EXPECT_EQ(strLine.substr(strLine.find('[')), "[----------]   0%");
}

// An upgrade's rows as the view fills them, in the language chosen: ended
// well, failed before and during the transfer, sending, writing its flash,
// waiting; a check's: planned, unreachable, checking, waiting.
std::vector<RouterRow> UpgradeRows() {
  std::vector<RouterRow> rows(6);
  for (size_t i = 0; i < rows.size(); ++i) rows[i].strAddress = "192.168.10." + std::to_string(i + 1);
  for (size_t i = 0; i < 5; ++i) rows[i].bStarted = true;
  rows[0].phase = RouterPhase::OK;
  rows[0].nPercent = 100;
  rows[0].strStatus = StatusText(TFTP_FINISH);
  rows[0].strResult = TEXT_RESULT_OK;
  rows[1].phase = RouterPhase::FAILED;
  rows[1].strResult = ErrorLine(33074);
  rows[2].phase = RouterPhase::FAILED;
  rows[2].nPercent = 5;
  rows[2].strStatus = StatusText(TFTP_FAILED);
  rows[2].strResult = ErrorLine(33300, "Flash write error");
  rows[3].phase = RouterPhase::RUNNING;
  rows[3].nPercent = 52;
  rows[3].strStatus = StatusText(TFTP_SENDING);
  rows[4].phase = RouterPhase::RUNNING;
  rows[4].nPercent = 100;
  rows[4].nFlashSeconds = 42;
  rows[4].strStatus = StatusText(TFTP_WRITING_FLASH);
  return rows;
}

std::vector<RouterRow> CheckRows() {
  std::vector<RouterRow> rows(4);
  for (size_t i = 0; i < rows.size(); ++i) rows[i].strAddress = "192.168.10." + std::to_string(i + 1);
  fleet::ReportLine planned;
  planned.plan = fleet::Plan::Upgrade;
  planned.revision = "3.01.07";
  planned.tftpHost = fleet::TftpHostSetting{"none", ""};
  planned.rttMs = 2;
  rows[0].phase = rows[1].phase = RouterPhase::OK;
  rows[0].bStarted = rows[1].bStarted = rows[2].bStarted = true;
  rows[0].strResult = PlanText(planned, "");
  fleet::ReportLine unreachable;
  unreachable.plan = fleet::Plan::Unreachable;
  rows[1].strResult = PlanText(unreachable, ErrorLine(32900));
  rows[2].phase = RouterPhase::RUNNING;
  rows[2].strStatus = TEXT_CHECKING;
  return rows;
}

// The columns take what their widest text needs within 80 and 120 columns:
// the result's beginning first, then the status, then the bar, which shrinks
// and goes before the result is cut. A router that has ended shows no
// status; a check has no bar and no percent. Wide characters take two
// columns, and no line is wider than the terminal.
TEST(FleetTable, TheColumnsFitEightyAndHundredTwentyColumns) {
  struct Case {
    UiLanguage language;
    int nWidth;
    bool bUpgrade;
    std::vector<std::string> vecLines;
  };
  const Case cases[] = {
      {UiLanguage::ENGLISH, 80, true,
       {"192.168.10.1                      100%  done",
        "192.168.10.2                        0%  error 33074 (0x8132): Invalid login pass",
        "192.168.10.3                        5%  error 33300 (0x8214): The other side rep",
        "192.168.10.4  Sending the file..   52%",
        "192.168.10.5  Writing to the fla  100%  flash write 42/180 s",
        "192.168.10.6  waiting",
        "done 1  failed 2  running 2  waiting 1  elapsed 1:15"}},
      {UiLanguage::ENGLISH, 80, false,
       {"192.168.10.1                        plan: upgrade, revision 3.01.07, TFTP host n",
        "192.168.10.2                        plan: unreachable, error 32900 (0x8084): The",
        "192.168.10.3  checking the console",
        "192.168.10.4  waiting",
        "done 2  failed 0  running 1  waiting 1  elapsed 1:15"}},
      {UiLanguage::ENGLISH, 120, true,
       {"192.168.10.1                               [##########] 100%  done",
        "192.168.10.2                               [----------]   0%  error 33074 (0x8132): Invalid login password.",
        "192.168.10.3                               [----------]   5%  error 33300 (0x8214): The other side reported an error. <",
        "192.168.10.4  Sending the file...          [#####-----]  52%",
        "192.168.10.5  Writing to the flash ROM...  [##########] 100%  flash write 42/180 s",
        "192.168.10.6  waiting                      [----------]",
        "done 1  failed 2  running 2  waiting 1  elapsed 1:15"}},
      {UiLanguage::ENGLISH, 120, false,
       {"192.168.10.1                        plan: upgrade, revision 3.01.07, TFTP host none, console 2 ms",
        "192.168.10.2                        plan: unreachable, error 32900 (0x8084): The router refused the console connection (",
        "192.168.10.3  checking the console",
        "192.168.10.4  waiting",
        "done 2  failed 0  running 1  waiting 1  elapsed 1:15"}},
      {UiLanguage::JAPANESE, 80, true,
       {"192.168.10.1                      100%  成功",
        "192.168.10.2                        0%  error 33074 (0x8132): 指定されたﾛｸﾞｲﾝﾊﾟｽ",
        "192.168.10.3                        5%  error 33300 (0x8214): 相手先からｴﾗｰ通知",
        "192.168.10.4  ファイルを送信して   52%",
        "192.168.10.5  FROM に書き込みし   100%  書き込み待ち 42/180 s",
        "192.168.10.6  待機中",
        "成功 1  失敗 2  実行中 2  待機中 1  経過 1:15"}},
      {UiLanguage::JAPANESE, 80, false,
       {"192.168.10.1                            計画: 更新、版 3.01.07、TFTP ホスト none",
        "192.168.10.2                            計画: 応答なし、error 32900 (0x8084): ﾙｰ",
        "192.168.10.3  コンソールを確認していま",
        "192.168.10.4  待機中",
        "成功 2  失敗 0  実行中 1  待機中 1  経過 1:15"}},
      {UiLanguage::JAPANESE, 120, true,
       {"192.168.10.1                                [##########] 100%  成功",
        "192.168.10.2                                [----------]   0%  error 33074 (0x8132): 指定されたﾛｸﾞｲﾝﾊﾟｽﾜｰﾄﾞが無効です",
        "192.168.10.3                                [----------]   5%  error 33300 (0x8214): 相手先からｴﾗｰ通知がありました <Fla",
        "192.168.10.4  ファイルを送信しています...   [#####-----]  52%",
        "192.168.10.5  FROM に書き込みしています...  [##########] 100%  書き込み待ち 42/180 s",
        "192.168.10.6  待機中                        [----------]",
        "成功 1  失敗 2  実行中 2  待機中 1  経過 1:15"}},
      {UiLanguage::JAPANESE, 120, false,
       {"192.168.10.1                              計画: 更新、版 3.01.07、TFTP ホスト none、コンソール応答 2 ms",
        "192.168.10.2                              計画: 応答なし、error 32900 (0x8084): ﾙｰﾀのｺﾝｿｰﾙへの接続を拒否されました",
        "192.168.10.3  コンソールを確認しています",
        "192.168.10.4  待機中",
        "成功 2  失敗 0  実行中 1  待機中 1  経過 1:15"}},
  };
  for (const Case& c : cases) {
    SetCliLanguage(c.language);
    SCOPED_TRACE(std::to_string(c.nWidth) + (c.bUpgrade ? " upgrade" : " check"));
    const std::vector<std::string> vecLines = TableLines(c.bUpgrade ? UpgradeRows() : CheckRows(), c.nWidth, 30, 75, "",
                                                         c.bUpgrade);
    EXPECT_EQ(vecLines, c.vecLines);
    for (const std::string& s : vecLines) {
      EXPECT_LE(DisplayWidth(s), c.nWidth) << s;
      EXPECT_EQ(s.find('\x1b'), std::string::npos);
      EXPECT_EQ(s.find('[') != std::string::npos, c.bUpgrade && c.nWidth == 120 && s.rfind("192.", 0) == 0) << s;
    }
    // Every result begins in the same column, whole up to its cut.
    const std::vector<RouterRow> rows = c.bUpgrade ? UpgradeRows() : CheckRows();
    const std::string strResult = rows[1].strResult;
    const std::size_t nAt = vecLines[1].find(strResult.substr(0, 20));
    ASSERT_NE(nAt, std::string::npos) << vecLines[1];
    EXPECT_EQ(DisplayWidth(vecLines[0].substr(0, vecLines[0].find(rows[0].strResult.substr(0, 10)))),
              DisplayWidth(vecLines[1].substr(0, nAt)));
    EXPECT_EQ(strResult.substr(0, vecLines[1].size() - nAt), vecLines[1].substr(nAt));
  }
  SetCliLanguage(UiLanguage::JAPANESE);
}

TEST(FleetTable, AShortTerminalAndTheFlashWait) {
  std::vector<RouterRow> rows = UpgradeRows();
  // The whole flash-write wait stands in the result column.
  std::vector<RouterRow> flash = {rows[4]};
  flash[0].nFlashSeconds = 180;
  const std::string strFlash = TableLines(flash, 80, 50, 0)[0];
  // The rollout's wave or wait goes before the counts of the summary line.
  EXPECT_EQ(TableLines(rows, 80, 50, 75, "ウェーブ 2/4").back().rfind("ウェーブ 2/4  成功 1  失敗 2  ", 0), 0u);
  EXPECT_EQ(strFlash.substr(strFlash.size() - 28), "書き込み待ち 180/180 s") << strFlash;
  // A narrow terminal cuts every line to its width.
  for (const std::string& s : TableLines(rows, 40, 50, 0)) EXPECT_LE(DisplayWidth(s), 40) << s;
  // A short terminal: running routers first, then the failed ones, in the
  // list's order, then a count of the rest.
  const std::vector<std::string> lines = TableLines(rows, 200, 6, 0);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0].substr(0, 12), "192.168.10.2");
  EXPECT_EQ(lines[1].substr(0, 12), "192.168.10.4");
  EXPECT_EQ(lines[2].substr(0, 12), "192.168.10.5");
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
