#include "cli/passwords.h"

#include <fcntl.h>
#include <poll.h>
#include <string.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "cli/cli_language.h"
#include "cli/cli_texts.h"
#include "platform/bounded_read.h"
#include "platform/fd_output.h"
#include "platform/signal_pipe.h"

namespace cli {

namespace {

// More than any two passwords need; a longer file is not a password file.
constexpr std::size_t MAX_PASSWORD_INPUT = 4096;

std::vector<std::string> SplitLines(const std::string& strText) {
  std::vector<std::string> vecLines;
  std::size_t nStart = 0;
  while (nStart < strText.size()) {
    std::size_t nEnd = strText.find('\n', nStart);
    if (nEnd == std::string::npos) nEnd = strText.size();
    std::string strLine = strText.substr(nStart, nEnd - nStart);
    if (!strLine.empty() && strLine.back() == '\r') strLine.pop_back();
    vecLines.push_back(strLine);
    nStart = nEnd + 1;
  }
  return vecLines;
}

// Reads fd to its end; false when it holds more than MAX_PASSWORD_INPUT bytes.
bool ReadAll(int nFd, std::string& strText) {
  char buffer[512];
  for (;;) {
    ssize_t n = ::read(nFd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    strText.append(buffer, static_cast<std::size_t>(n));
    if (strText.size() > MAX_PASSWORD_INPUT) {
      ::explicit_bzero(buffer, sizeof buffer);
      return false;
    }
  }
  ::explicit_bzero(buffer, sizeof buffer);
  return true;
}

void TakeLines(std::string& strText, Passwords& out) {
  std::vector<std::string> vecLines = SplitLines(strText);
  Wipe(strText);
  out.strLogin = vecLines.empty() ? std::string() : vecLines[0];
  out.bHasAdmin = vecLines.size() >= 2;
  out.strAdmin = out.bHasAdmin ? vecLines[1] : std::string();
  for (std::string& strLine : vecLines) Wipe(strLine);
}

// Reads one line from the terminal; false when a signal came first.
bool ReadTerminalLine(int nTty, platform::CSignalPipe& signals, std::string& strLine) {
  for (;;) {
    pollfd fds[2] = {{nTty, POLLIN, 0}, {signals.ReadFd(), POLLIN, 0}};
    int n = ::poll(fds, 2, -1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (fds[1].revents != 0 && !signals.Take().empty()) return false;
    if (fds[0].revents == 0) continue;
    char c = 0;
    ssize_t nGot = ::read(nTty, &c, 1);
    if (nGot < 0 && errno == EINTR) continue;
    if (nGot <= 0 || c == '\n' || c == '\r') return true;
    if (strLine.size() < MAX_PASSWORD_INPUT) strLine += c;
  }
}

enum class LineEnd { Line, End, Interrupted, Error };

// Reads one line from nFd a byte at a time (nothing after it is taken),
// counting the bytes in nTotal up to MAX_PASSWORD_INPUT; waits in poll()
// with the signal pipe beside it.
LineEnd ReadInputLine(int nFd, platform::CSignalPipe& signals, std::string& strLine, std::size_t& nTotal) {
  for (;;) {
    pollfd fds[2] = {{nFd, POLLIN, 0}, {signals.ReadFd(), POLLIN, 0}};
    int n = ::poll(fds, 2, -1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return LineEnd::Error;
    if (fds[1].revents != 0 && !signals.Take().empty()) return LineEnd::Interrupted;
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

}  // namespace

void Wipe(std::string& strSecret) {
  if (!strSecret.empty()) ::explicit_bzero(strSecret.data(), strSecret.size());
  strSecret.clear();
}

std::string ReadPasswordFile(const std::string& strPath, Passwords& out) {
  int nFd = ::open(strPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (nFd < 0)
    return Tr("パスワードファイル '", "cannot open the password file '") + strPath + Tr("' を開けません: ", "': ") +
           ::strerror(errno);
  struct stat info {};
  std::string strWhy;
  if (::fstat(nFd, &info) != 0) {
    strWhy = Tr("パスワードファイル '", "cannot look at the password file '") + strPath +
             Tr("' を調べられません: ", "': ") + ::strerror(errno);
  } else if (!S_ISREG(info.st_mode)) {
    strWhy = Tr("パスワードファイル '", "the password file '") + strPath +
             Tr("' は通常のファイルではありません", "' is not a regular file");
  } else if ((info.st_mode & 077) != 0) {
    char szMode[8];
    std::snprintf(szMode, sizeof szMode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
    strWhy = Tr("パスワードファイル '", "the password file '") + strPath + Tr("' のアクセス権 ", "' has mode ") + szMode +
             Tr(" は緩すぎます: グループや他のユーザーが読めるファイルは使いません (chmod 600 '",
                ", too open: a file that its group or others may read is not used (chmod 600 '") +
             strPath + "')";
  }
  std::string strText;
  if (strWhy.empty() && !ReadAll(nFd, strText))
    strWhy = Tr("パスワードファイル '", "the password file '") + strPath + Tr("' が大きすぎます", "' is too large");
  ::close(nFd);
  if (!strWhy.empty()) {
    Wipe(strText);
    return strWhy;
  }
  // An editor's byte-order mark is no part of the password.
  strText.erase(0, strText.size() - platform::WithoutByteOrderMark(strText).size());
  TakeLines(strText, out);
  return "";
}

std::string ReadPasswordLines(int nFd, Passwords& out) {
  std::string strText;
  if (!ReadAll(nFd, strText)) {
    Wipe(strText);
    return Tr("標準入力のパスワードが長すぎます", "the passwords on standard input are too long");
  }
  TakeLines(strText, out);
  if (out.strAdmin.empty()) out.strAdmin = out.strLogin;
  out.bHasAdmin = true;
  return "";
}

InputResult ReadPasswordInput(int nFd, const std::string& strSource, bool bSeparateAdmin, platform::CSignalPipe& signals,
                              Passwords& out, std::string& strWhy) {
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
  std::string arrLines[2];
  std::size_t nLines = 0;
  std::size_t nTotal = 0;
  LineEnd end = LineEnd::Line;
  while (nLines < nWanted) {
    end = ReadInputLine(nFd, signals, arrLines[nLines], nTotal);
    if (end == LineEnd::Line || (end == LineEnd::End && !arrLines[nLines].empty())) ++nLines;
    if (end != LineEnd::Line) break;
  }
  InputResult result = InputResult::Ok;
  if (end == LineEnd::Interrupted) {
    result = InputResult::Interrupted;
  } else if (end == LineEnd::Error) {
    strWhy = nTotal > MAX_PASSWORD_INPUT ? strSource + Tr(" のパスワードが長すぎます", ": the passwords are too long")
                                         : strSource + Tr(" を読めません: ", " cannot be read: ") + ::strerror(errno);
    result = InputResult::Refused;
  } else if (nLines == 0) {
    strWhy = strSource + Tr(" にパスワードがありません", " holds no password");
    result = InputResult::Refused;
  } else if (nLines < nWanted) {
    strWhy = Tr("--separate-admin には ", "--separate-admin needs line 2 (the administrator password) of ") +
             strSource + Tr(" の 2 行目 (管理者パスワード) が必要です", "");
    result = InputResult::Refused;
  }
  if (result == InputResult::Ok) {
    out.strLogin = arrLines[0];
    out.strAdmin = arrLines[1];
    out.bHasAdmin = nLines >= 2;
  }
  for (std::string& strLine : arrLines) Wipe(strLine);
  return result;
}

PromptResult PromptPasswords(bool bSeparateAdmin, platform::CSignalPipe& signals, Passwords& out) {
  int nTty = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
  if (nTty < 0) return PromptResult::NoTerminal;
  termios saved{};
  if (::tcgetattr(nTty, &saved) != 0) {
    ::close(nTty);
    return PromptResult::NoTerminal;
  }
  termios quiet = saved;
  quiet.c_lflag &= static_cast<tcflag_t>(~(ECHO | ECHONL));
  quiet.c_lflag |= ICANON | ISIG;
  ::tcsetattr(nTty, TCSAFLUSH, &quiet);

  bool bOk = true;
  platform::WriteAll(nTty, TEXT_PROMPT_LOGIN);
  bOk = ReadTerminalLine(nTty, signals, out.strLogin);
  platform::WriteAll(nTty, "\n");
  if (bOk && bSeparateAdmin) {
    platform::WriteAll(nTty, TEXT_PROMPT_ADMIN);
    bOk = ReadTerminalLine(nTty, signals, out.strAdmin);
    platform::WriteAll(nTty, "\n");
    out.bHasAdmin = true;
  }
  ::tcsetattr(nTty, TCSAFLUSH, &saved);
  ::close(nTty);
  if (!bOk) {
    Wipe(out.strLogin);
    Wipe(out.strAdmin);
    return PromptResult::Interrupted;
  }
  return PromptResult::Ok;
}

}  // namespace cli
