/*
 * Gets the passwords from a file, a descriptor, the terminal or a fleet child's input. The
 * terminal and the descriptor are read line by line in ReadLines, the file whole and then split;
 * these three end in TakePasswordLines, which words the shared rule's fault with the name of the
 * source. The child's input goes through fleet::ReadChildPasswords instead. A refusal leaves its
 * reason in strWhy and an interruption its signal in nSignal, while the file's reader hands back
 * only a text, empty when all went well.
 */
#include "cli/passwords.h"

#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "cli/cli_language.h"
#include "cli/cli_texts.h"
#include "cli/file_texts.h"
#include "fleet/child_passwords.h"
#include "platform/bounded_open.h"
#include "platform/byte_order_mark.h"
#include "platform/fd_output.h"
#include "platform/quiet_terminal.h"
#include "platform/secret_text.h"
#include "platform/signal_pipe.h"

namespace cli {

using fleet::MAX_PASSWORD_INPUT;
using platform::ReadEnd;
using platform::ReadOutcome;

namespace {

// Why an input could not be read, naming it as strSource.
std::string UnreadableText(const std::string& strSource, const ReadOutcome& read) {
  if (read.end == ReadEnd::TooLarge) return strSource + Tr(" のパスワードが長すぎます", ": the passwords are too long");
  return strSource + Tr(" を読めません: ", " cannot be read: ") + ReadFailureText(read, MAX_PASSWORD_INPUT);
}

// Reads the next line into vecLines (an input's end with nothing after the
// last line end adds none); strWhy or nSignal says why a read stopped.
ReadEnd ReadNextLine(int nFd, const std::string& strSource, platform::CSignalPipe& signals,
                     std::vector<std::string>& vecLines, std::size_t& nTotal, bool& bEnded, std::string& strWhy,
                     int& nSignal) {
  std::string strLine;
  const ReadOutcome read = platform::ReadLine(nFd, signals, MAX_PASSWORD_INPUT, nTotal, strLine, bEnded);
  // A line that has its line end counts even when empty: "pw" and a line end give one line, and a
  // second line end after it adds an empty password.
  if (read.end == ReadEnd::Whole && (!bEnded || !strLine.empty())) vecLines.push_back(strLine);
  // The list has its own copy. A read that failed may have left part of a password here, so this
  // runs before the result is looked at.
  platform::WipeSecret(strLine);
  if (read.end == ReadEnd::Interrupted) nSignal = read.nSignal;
  else if (read.end != ReadEnd::Whole) strWhy = UnreadableText(strSource, read);
  return read.end;
}

// Reads up to the lines the rule needs (one, or two with bSeparateAdmin)
// from nFd, writing pszPrompts[i] to nPromptFd before line i when there is
// one, and takes them by the rule.
InputResult ReadLines(int nFd, const std::string& strSource, bool bSeparateAdmin, const char* const* pszPrompts,
                      platform::CSignalPipe& signals, Passwords& out, std::string& strWhy, int& nSignal) {
  const std::size_t nWanted = bSeparateAdmin ? 2 : 1;
  std::vector<std::string> vecLines;
  // The total and the end mark live outside the loop, as they carry over from one line to the
  // next.
  std::size_t nTotal = 0;
  bool bEnded = false;
  for (std::size_t i = 0; i < nWanted && !bEnded; ++i) {
    // Only PromptPasswords gives prompts, and its descriptor is the terminal, so the one
    // descriptor serves for reading and writing.
    if (pszPrompts != nullptr) platform::WriteAll(nFd, pszPrompts[i]);
    const ReadEnd end = ReadNextLine(nFd, strSource, signals, vecLines, nTotal, bEnded, strWhy, nSignal);
    // Without echo the typed Enter does not move the cursor. This comes before the result is
    // tested, so that a message after a stopped read starts on a line of its own.
    if (pszPrompts != nullptr) platform::WriteAll(nFd, "\n");
    if (end != ReadEnd::Whole) {
      // A signal at the second prompt finds the login password already in the list.
      fleet::WipeLines(vecLines);
      return end == ReadEnd::Interrupted ? InputResult::Interrupted : InputResult::Refused;
    }
  }
  strWhy = TakePasswordLines(vecLines, bSeparateAdmin, strSource, out);
  return strWhy.empty() ? InputResult::Ok : InputResult::Refused;
}

std::string PasswordFileText(const std::string& strPath) {
  return Tr("パスワードファイル '", "the password file '") + strPath + "'";
}

}  // namespace

std::string TakePasswordLines(std::vector<std::string>& vecLines, bool bSeparateAdmin, const std::string& strSource,
                              Passwords& out) {
  switch (fleet::TakePasswordLines(vecLines, bSeparateAdmin, out)) {
    case fleet::LinesFault::None: break;
    case fleet::LinesFault::NoPassword: return strSource + Tr(" にパスワードがありません", " holds no password");
    case fleet::LinesFault::NoAdminLine:
      // The source stands inside the Japanese sentence but at the end of the English one, hence
      // the empty English tail.
      return Tr("--separate-admin には ", "--separate-admin needs line 2 (the administrator password) of ") +
             strSource + Tr(" の 2 行目 (管理者パスワード) が必要です", "");
  }
  return "";
}

std::string ReadPasswordFile(const std::string& strPath, bool bSeparateAdmin, platform::CSignalPipe& signals, Passwords& out) {
  int nFd = -1;
  struct stat info {};
  if (int nErrno = platform::OpenToRead(strPath, nFd, info); nErrno != 0)
    return Tr("パスワードファイル '", "cannot open the password file '") + strPath + Tr("' を開けません: ", "': ") +
           ::strerror(nErrno);
  // From here a fault is kept in strWhy instead of returned at once, so that every path reaches
  // the close and the wipe below.
  std::string strWhy;
  // Two tests before anything is read: the file's type, then its mode. One bit for the group or
  // others is enough to refuse: 0640 & 077 is 040, while 0600 & 077 is 0.
  if (!S_ISREG(info.st_mode)) {
    strWhy = PasswordFileText(strPath) + Tr(" は通常のファイルではありません", " is not a regular file");
  } else if ((info.st_mode & 077) != 0) {
    char szMode[8];
    // The mask drops the file type and keeps the mode bits: 0100644 is shown as 0644.
    std::snprintf(szMode, sizeof szMode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
    strWhy = PasswordFileText(strPath) + Tr(" のアクセス権 ", " has mode ") + szMode +
             Tr(" は緩すぎます: グループや他のユーザーが読めるファイルは使いません (chmod 600 '",
                ", too open: a file that its group or others may read is not used (chmod 600 '") +
             strPath + "')";
  }
  std::string strText;
  if (strWhy.empty()) {
    ReadOutcome read = platform::ReadToEnd(nFd, info, signals, MAX_PASSWORD_INPUT, platform::PIPE_READ_LIMIT_MS, strText);
    if (read.end == ReadEnd::TooLarge) {
      strWhy = PasswordFileText(strPath) + Tr(" が大きすぎます", " is too large");
    } else if (read.end != ReadEnd::Whole) {
      strWhy = Tr("パスワードファイル '", "cannot read the password file '") + strPath + Tr("' を読めません: ", "': ") +
               ReadFailureText(read, MAX_PASSWORD_INPUT);
    }
  }
  ::close(nFd);
  if (strWhy.empty()) {
    // An editor's byte-order mark is no part of the password.
    std::vector<std::string> vecLines = fleet::SplitPasswordLines(platform::WithoutByteOrderMark(strText));
    strWhy = TakePasswordLines(vecLines, bSeparateAdmin, PasswordFileText(strPath), out);
  }
  // Done after a failed read as well, which may have left part of the file in strText.
  platform::WipeSecret(strText);
  return strWhy;
}

InputResult ReadPasswordLines(int nFd, platform::CSignalPipe& signals, Passwords& out, std::string& strWhy, int& nSignal) {
  const std::string strSource = Tr("標準入力", "standard input");
  ReadOutcome read;
  // read is looked at only for Unreadable, where it tells a signal, which sets nSignal and no
  // text, from a read that failed.
  switch (fleet::ReadChildPasswords(nFd, signals, out, read)) {
    case fleet::ChildPasswordsEnd::Read: return InputResult::Ok;
    case fleet::ChildPasswordsEnd::NoPassword: strWhy = strSource + Tr(" にパスワードがありません", " holds no password"); break;
    case fleet::ChildPasswordsEnd::Unreadable:
      if (read.end == ReadEnd::Interrupted) {
        nSignal = read.nSignal;
        return InputResult::Interrupted;
      }
      strWhy = read.end == ReadEnd::TooLarge ? Tr("標準入力のパスワードが長すぎます", "the passwords on standard input are too long")
                                             : UnreadableText(strSource, read);
      break;
  }
  return InputResult::Refused;
}

InputResult ReadPasswordInput(int nFd, const std::string& strSource, bool bSeparateAdmin, platform::CSignalPipe& signals,
                              Passwords& out, std::string& strWhy, int& nSignal) {
  // Also the test for an open descriptor, as F_GETFL fails on a closed one.
  int nFlags = ::fcntl(nFd, F_GETFL);
  if (nFlags < 0) {
    strWhy = strSource + Tr(" は開いていません", " is not open");
    return InputResult::Refused;
  }
  // The access mode is a value under a mask and not a single flag, so it is compared; O_RDONLY and
  // O_RDWR both pass.
  if ((nFlags & O_ACCMODE) == O_WRONLY) {
    strWhy = strSource + Tr(" は読み取り用に開いていません", " is not open for reading");
    return InputResult::Refused;
  }
  if (::isatty(nFd) == 1) {
    strWhy = strSource + Tr(" は端末です: パスワードが画面に表示されるので読みません "
                            "(オプションを付けなければ端末でエコーなしに尋ねます)",
                            " is a terminal: not read, as the passwords would show on the screen "
                            "(without a password option they are asked on the terminal, without echo)");
    return InputResult::Refused;
  }
  // No prompts: the descriptor may be open for reading only, and ReadLines writes to it only when
  // it has some.
  return ReadLines(nFd, strSource, bSeparateAdmin, nullptr, signals, out, strWhy, nSignal);
}

InputResult PromptPasswords(bool bSeparateAdmin, platform::CSignalPipe& signals, Passwords& out, std::string& strWhy,
                            int& nSignal) {
  // Must outlive the call of ReadLines, which works on its descriptor.
  platform::CQuietTerminal terminal;
  if (!terminal.IsOpen()) {
    strWhy = Tr(
        "パスワードを尋ねる端末がありません: --password-file FILE、--password-stdin か --password-fd N を指定してください",
        "no terminal to ask for the passwords on: give --password-file FILE, --password-stdin or --password-fd N");
    return InputResult::Refused;
  }
  // In the order of the lines in ReadLines; the second is reached only with bSeparateAdmin.
  const char* const pszPrompts[] = {TEXT_PROMPT_LOGIN, TEXT_PROMPT_ADMIN};
  return ReadLines(terminal.Fd(), Tr("端末", "the terminal"), bSeparateAdmin, pszPrompts, signals, out, strWhy, nSignal);
}

}  // namespace cli
