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

#include "cli/cli_texts.h"
#include "cli/progress_display.h"
#include "cli/signal_pipe.h"

namespace cli {

namespace {

// More than any two passwords need; a longer file is not a password file.
constexpr std::size_t MAX_PASSWORD_INPUT = 4096;

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// Reads fd to its end; false when it holds more than MAX_PASSWORD_INPUT bytes.
bool ReadAll(int fd, std::string& text) {
  char buffer[512];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
    if (text.size() > MAX_PASSWORD_INPUT) {
      ::explicit_bzero(buffer, sizeof buffer);
      return false;
    }
  }
  ::explicit_bzero(buffer, sizeof buffer);
  return true;
}

void TakeLines(std::string& text, Passwords& out) {
  std::vector<std::string> lines = SplitLines(text);
  Wipe(text);
  out.login = lines.empty() ? std::string() : lines[0];
  out.hasAdmin = lines.size() >= 2;
  out.admin = out.hasAdmin ? lines[1] : std::string();
  for (std::string& line : lines) Wipe(line);
}

// Reads one line from the terminal; false when a signal came first.
bool ReadTerminalLine(int tty, SignalPipe& signals, std::string& line) {
  for (;;) {
    pollfd fds[2] = {{tty, POLLIN, 0}, {signals.ReadFd(), POLLIN, 0}};
    int n = ::poll(fds, 2, -1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (fds[1].revents != 0 && !signals.Take().empty()) return false;
    if (fds[0].revents == 0) continue;
    char c = 0;
    ssize_t got = ::read(tty, &c, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0 || c == '\n' || c == '\r') return true;
    if (line.size() < MAX_PASSWORD_INPUT) line += c;
  }
}

}  // namespace

void Wipe(std::string& secret) {
  if (!secret.empty()) ::explicit_bzero(secret.data(), secret.size());
  secret.clear();
}

std::string ReadPasswordFile(const std::string& path, Passwords& out) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return "パスワードファイル '" + path + "' を開けません: " + ::strerror(errno);
  struct stat info {};
  std::string why;
  if (::fstat(fd, &info) != 0) {
    why = "パスワードファイル '" + path + "' を調べられません: " + ::strerror(errno);
  } else if (!S_ISREG(info.st_mode)) {
    why = "パスワードファイル '" + path + "' は通常のファイルではありません";
  } else if ((info.st_mode & 077) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
    why = "パスワードファイル '" + path + "' のアクセス権 " + mode +
          " は緩すぎます: グループや他のユーザーが読めるファイルは使いません (chmod 600 '" + path + "')";
  }
  std::string text;
  if (why.empty() && !ReadAll(fd, text)) why = "パスワードファイル '" + path + "' が大きすぎます";
  ::close(fd);
  if (!why.empty()) {
    Wipe(text);
    return why;
  }
  TakeLines(text, out);
  return "";
}

std::string ReadPasswordLines(int fd, Passwords& out) {
  std::string text;
  if (!ReadAll(fd, text)) {
    Wipe(text);
    return "標準入力のパスワードが長すぎます";
  }
  TakeLines(text, out);
  if (out.admin.empty()) out.admin = out.login;
  out.hasAdmin = true;
  return "";
}

PromptResult PromptPasswords(bool separateAdmin, SignalPipe& signals, Passwords& out) {
  int tty = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
  if (tty < 0) return PromptResult::NoTerminal;
  termios saved{};
  if (::tcgetattr(tty, &saved) != 0) {
    ::close(tty);
    return PromptResult::NoTerminal;
  }
  termios quiet = saved;
  quiet.c_lflag &= static_cast<tcflag_t>(~(ECHO | ECHONL));
  quiet.c_lflag |= ICANON | ISIG;
  ::tcsetattr(tty, TCSAFLUSH, &quiet);

  bool ok = true;
  WriteAll(tty, TEXT_PROMPT_LOGIN);
  ok = ReadTerminalLine(tty, signals, out.login);
  WriteAll(tty, "\n");
  if (ok && separateAdmin) {
    WriteAll(tty, TEXT_PROMPT_ADMIN);
    ok = ReadTerminalLine(tty, signals, out.admin);
    WriteAll(tty, "\n");
    out.hasAdmin = true;
  }
  ::tcsetattr(tty, TCSAFLUSH, &saved);
  ::close(tty);
  if (!ok) {
    Wipe(out.login);
    Wipe(out.admin);
    return PromptResult::Interrupted;
  }
  return PromptResult::Ok;
}

}  // namespace cli
