#include "cli/passwords.h"

#include <fcntl.h>
#include <poll.h>
#include <string.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/bounded_open.h"
#include "platform/byte_order_mark.h"
#include "cli/cli_language.h"
#include "cli/cli_texts.h"
#include "cli/file_texts.h"
#include "platform/fd_output.h"
#include "platform/signal_pipe.h"

namespace cli {

using platform::ReadEnd;
using platform::ReadOutcome;

namespace {

// More than any two passwords need; a longer file is not a password file.
constexpr std::size_t MAX_PASSWORD_INPUT = 4096;

// The lines of a text (line ends LF or CR LF; the last may lack its end).
// Nothing at all is no line; "\n" is one empty line.
std::vector<std::string> SplitLines(std::string_view strText) {
  std::vector<std::string> vecLines;
  std::size_t nStart = 0;
  while (nStart < strText.size()) {
    std::size_t nEnd = strText.find('\n', nStart);
    if (nEnd == std::string::npos) nEnd = strText.size();
    std::string strLine(strText.substr(nStart, nEnd - nStart));
    if (!strLine.empty() && strLine.back() == '\r') strLine.pop_back();
    vecLines.push_back(std::move(strLine));
    nStart = nEnd + 1;
  }
  return vecLines;
}

void WipeLines(std::vector<std::string>& vecLines) {
  for (std::string& strLine : vecLines) Wipe(strLine);
  vecLines.clear();
}

enum class LineEnd { Line, End, Interrupted, Error };

// Reads one line from nFd a byte at a time (nothing after it is taken),
// counting the bytes in nTotal up to MAX_PASSWORD_INPUT; waits in poll()
// with the signal pipe beside it (Interrupted: nSignal says which). End:
// the input ended, strLine holds what came after the last line end.
LineEnd ReadInputLine(int nFd, platform::CSignalPipe& signals, std::string& strLine, std::size_t& nTotal, int& nSignal) {
  for (;;) {
    pollfd fds[2] = {{nFd, POLLIN, 0}, {signals.ReadFd(), POLLIN, 0}};
    int n = ::poll(fds, 2, -1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return LineEnd::Error;
    if (fds[1].revents != 0) {
      std::vector<int> vecSignals = signals.Take();
      if (!vecSignals.empty()) {
        nSignal = vecSignals.front();
        return LineEnd::Interrupted;
      }
    }
    if (fds[0].revents == 0) continue;
    char c = 0;
    ssize_t nGot = ::read(nFd, &c, 1);
    if (nGot < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (nGot < 0) return LineEnd::Error;
    if (nGot == 0) {
      if (!strLine.empty() && strLine.back() == '\r') strLine.pop_back();
      return LineEnd::End;
    }
    if (++nTotal > MAX_PASSWORD_INPUT) return LineEnd::Error;
    if (c == '\n') {
      if (!strLine.empty() && strLine.back() == '\r') strLine.pop_back();
      return LineEnd::Line;
    }
    strLine += c;
  }
}

// Reads the next line into vecLines (an input's end with nothing after the
// last line end adds none). strWhy says why a read failed.
LineEnd ReadNextLine(int nFd, const std::string& strSource, platform::CSignalPipe& signals, std::vector<std::string>& vecLines,
                     std::size_t& nTotal, std::string& strWhy, int& nSignal) {
  std::string strLine;
  LineEnd end = ReadInputLine(nFd, signals, strLine, nTotal, nSignal);
  if (end == LineEnd::Line || (end == LineEnd::End && !strLine.empty())) vecLines.push_back(strLine);
  Wipe(strLine);
  if (end == LineEnd::Error)
    strWhy = nTotal > MAX_PASSWORD_INPUT ? strSource + Tr(" のパスワードが長すぎます", ": the passwords are too long")
                                         : strSource + Tr(" を読めません: ", " cannot be read: ") + ::strerror(errno);
  return end;
}

std::string PasswordFileText(const std::string& strPath) {
  return Tr("パスワードファイル '", "the password file '") + strPath + "'";
}

}  // namespace

void Wipe(std::string& strSecret) {
  if (!strSecret.empty()) ::explicit_bzero(strSecret.data(), strSecret.size());
  strSecret.clear();
}

std::string TakePasswordLines(std::vector<std::string>& vecLines, bool bSeparateAdmin, const std::string& strSource,
                              Passwords& out) {
  std::string strWhy;
  if (vecLines.empty()) {
    strWhy = strSource + Tr(" にパスワードがありません", " holds no password");
  } else if (bSeparateAdmin && vecLines.size() < 2) {
    strWhy = Tr("--separate-admin には ", "--separate-admin needs line 2 (the administrator password) of ") +
             strSource + Tr(" の 2 行目 (管理者パスワード) が必要です", "");
  } else {
    out.strLogin = vecLines[0];
    out.bHasAdmin = vecLines.size() >= 2;
    out.strAdmin = out.bHasAdmin ? vecLines[1] : std::string();
  }
  WipeLines(vecLines);
  return strWhy;
}

std::string ReadPasswordFile(const std::string& strPath, bool bSeparateAdmin, platform::CSignalPipe& signals, Passwords& out) {
  int nFd = -1;
  struct stat info {};
  if (int nErrno = platform::OpenToRead(strPath, nFd, info); nErrno != 0)
    return Tr("パスワードファイル '", "cannot open the password file '") + strPath + Tr("' を開けません: ", "': ") +
           ::strerror(nErrno);
  std::string strWhy;
  if (!S_ISREG(info.st_mode)) {
    strWhy = PasswordFileText(strPath) + Tr(" は通常のファイルではありません", " is not a regular file");
  } else if ((info.st_mode & 077) != 0) {
    char szMode[8];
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
    std::vector<std::string> vecLines = SplitLines(platform::WithoutByteOrderMark(strText));
    strWhy = TakePasswordLines(vecLines, bSeparateAdmin, PasswordFileText(strPath), out);
  }
  Wipe(strText);
  return strWhy;
}

InputResult ReadPasswordLines(int nFd, platform::CSignalPipe& signals, Passwords& out, std::string& strWhy, int& nSignal) {
  const std::string strSource = Tr("標準入力", "standard input");
  struct stat info {};
  if (::fstat(nFd, &info) != 0) {
    strWhy = strSource + Tr(" を読めません: ", " cannot be read: ") + ::strerror(errno);
    return InputResult::Refused;
  }
  // The parent writes the lines and closes its end at once.
  std::string strText;
  ReadOutcome read = platform::ReadToEnd(nFd, info, signals, MAX_PASSWORD_INPUT, platform::PIPE_READ_LIMIT_MS, strText);
  if (read.end == ReadEnd::Interrupted) {
    nSignal = read.nSignal;
  } else if (read.end == ReadEnd::TooLarge) {
    strWhy = Tr("標準入力のパスワードが長すぎます", "the passwords on standard input are too long");
  } else if (read.end != ReadEnd::Whole) {
    strWhy = strSource + Tr(" を読めません: ", " cannot be read: ") + ReadFailureText(read, MAX_PASSWORD_INPUT);
  } else {
    std::vector<std::string> vecLines = SplitLines(strText);
    strWhy = TakePasswordLines(vecLines, false, strSource, out);
    if (strWhy.empty() && !out.bHasAdmin) out.strAdmin = out.strLogin;
    out.bHasAdmin = true;
  }
  Wipe(strText);
  if (read.end == ReadEnd::Interrupted) return InputResult::Interrupted;
  return strWhy.empty() ? InputResult::Ok : InputResult::Refused;
}

InputResult ReadPasswordInput(int nFd, const std::string& strSource, bool bSeparateAdmin, platform::CSignalPipe& signals,
                              Passwords& out, std::string& strWhy, int& nSignal) {
  int nFlags = ::fcntl(nFd, F_GETFL);
  if (nFlags < 0) {
    strWhy = strSource + Tr(" は開いていません", " is not open");
    return InputResult::Refused;
  }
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
  const std::size_t nWanted = bSeparateAdmin ? 2 : 1;
  std::vector<std::string> vecLines;
  std::size_t nTotal = 0;
  LineEnd end = LineEnd::Line;
  while (vecLines.size() < nWanted && end == LineEnd::Line)
    end = ReadNextLine(nFd, strSource, signals, vecLines, nTotal, strWhy, nSignal);
  if (end == LineEnd::Interrupted || end == LineEnd::Error) {
    WipeLines(vecLines);
    return end == LineEnd::Interrupted ? InputResult::Interrupted : InputResult::Refused;
  }
  strWhy = TakePasswordLines(vecLines, bSeparateAdmin, strSource, out);
  return strWhy.empty() ? InputResult::Ok : InputResult::Refused;
}

InputResult PromptPasswords(bool bSeparateAdmin, platform::CSignalPipe& signals, Passwords& out, std::string& strWhy,
                            int& nSignal) {
  int nTty = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
  termios saved{};
  if (nTty >= 0 && ::tcgetattr(nTty, &saved) != 0) {
    ::close(nTty);
    nTty = -1;
  }
  if (nTty < 0) {
    strWhy = Tr(
        "パスワードを尋ねる端末がありません: --password-file FILE、--password-stdin か --password-fd N を指定してください",
        "no terminal to ask for the passwords on: give --password-file FILE, --password-stdin or --password-fd N");
    return InputResult::Refused;
  }
  termios quiet = saved;
  quiet.c_lflag &= static_cast<tcflag_t>(~(ECHO | ECHONL));
  quiet.c_lflag |= ICANON | ISIG;
  quiet.c_iflag |= ICRNL;  // Enter ends the line, whatever the terminal sends for it
  ::tcsetattr(nTty, TCSAFLUSH, &quiet);

  const std::string strSource = Tr("端末", "the terminal");
  std::vector<std::string> vecLines;
  std::size_t nTotal = 0;
  LineEnd end = LineEnd::Line;
  for (const char* pszPrompt : {TEXT_PROMPT_LOGIN, TEXT_PROMPT_ADMIN}) {
    if (vecLines.size() == (bSeparateAdmin ? 2u : 1u) || end != LineEnd::Line) break;
    platform::WriteAll(nTty, pszPrompt);
    end = ReadNextLine(nTty, strSource, signals, vecLines, nTotal, strWhy, nSignal);
    platform::WriteAll(nTty, "\n");
  }
  ::tcsetattr(nTty, TCSAFLUSH, &saved);
  ::close(nTty);
  if (end == LineEnd::Interrupted || end == LineEnd::Error) {
    WipeLines(vecLines);
    return end == LineEnd::Interrupted ? InputResult::Interrupted : InputResult::Refused;
  }
  strWhy = TakePasswordLines(vecLines, bSeparateAdmin, strSource, out);
  return strWhy.empty() ? InputResult::Ok : InputResult::Refused;
}

}  // namespace cli
