#include "cli/progress_display.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "cli/cli_window.h"
#include "tftp/tftp_client.h"

namespace cli {

bool WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

std::string FormatElapsed(std::int64_t ms) {
  if (ms < 0) ms = 0;
  std::int64_t seconds = ms / 1000;
  char text[32];
  std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(seconds / 60),
                static_cast<long long>(seconds % 60));
  return text;
}

namespace {

// The code point of the UTF-8 character at text[i], and its length.
char32_t Decode(const std::string& text, std::size_t i, std::size_t& length) {
  unsigned char c = static_cast<unsigned char>(text[i]);
  length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
  if (i + length > text.size()) {
    length = 1;
    return 0xFFFD;
  }
  char32_t cp = length == 1 ? c : length == 2 ? (c & 0x1F) : length == 3 ? (c & 0x0F) : (c & 0x07);
  for (std::size_t k = 1; k < length; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
  return cp;
}

bool IsWide(char32_t cp) {
  if (cp >= 0xFF61 && cp <= 0xFF9F) return false;  // half-width katakana
  return (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0xA4CF) || (cp >= 0xAC00 && cp <= 0xD7A3) ||
         (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFF60) ||
         (cp >= 0xFFE0 && cp <= 0xFFE6);
}

// The longest start of text that fits into columns.
std::string FitWidth(const std::string& text, int columns) {
  int used = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t length = 0;
    int w = IsWide(Decode(text, i, length)) ? 2 : 1;
    if (used + w > columns) break;
    used += w;
    i += length;
  }
  return text.substr(0, i);
}

int TerminalColumns(int fd) {
  winsize size{};
  if (::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

std::string Bar(int percent, int width) {
  int filled = percent * width / 100;
  std::string bar = "[";
  for (int i = 0; i < width; ++i) bar += i < filled ? '#' : '.';
  return bar + "]";
}

std::string FlashPart(int flashSeconds) {
  char text[64];
  std::snprintf(text, sizeof text, "%d/%u s", flashSeconds, TFTP_FLASH_WAIT_MS / 1000);
  return text;
}

class TerminalDisplay final : public ProgressDisplay {
 public:
  TerminalDisplay(std::string address, int outFd, int errFd)
      : m_address(std::move(address)), m_out(outFd), m_err(errFd) {}

  void Status(const std::string& text) override {
    m_status = text;
    Redraw();
  }
  void Percent(int percent) override {
    m_percent = percent;
    Redraw();
  }
  void Tick(std::int64_t elapsedMs, int flashSeconds) override {
    m_elapsedMs = elapsedMs;
    m_flashSeconds = flashSeconds;
    Redraw();
  }
  void Message(const std::string& line) override {
    // The message goes above the progress line, which is drawn again below.
    WriteAll(m_out, "\r\x1b[K");
    WriteAll(m_err, line + "\n");
    m_drawn.clear();
    Redraw();
  }
  void Finish() override {
    Redraw();
    WriteAll(m_out, "\n");
    m_finished = true;
  }
  bool WantsTicks() const override { return true; }

 private:
  void Redraw() {
    if (m_finished) return;
    std::string line = m_address + "  " + Bar(m_percent, 20) + " " + std::to_string(m_percent) + "%  " +
                       FormatElapsed(m_elapsedMs);
    if (m_flashSeconds >= 0) line += "  " + std::string("FROM ") + FlashPart(m_flashSeconds);
    if (!m_status.empty()) line += "  " + m_status;
    line = FitWidth(line, TerminalColumns(m_out) - 1);
    if (line == m_drawn) return;
    m_drawn = line;
    WriteAll(m_out, "\r\x1b[K" + line);
  }

  std::string m_address;
  int m_out;
  int m_err;
  std::string m_status;
  int m_percent = 0;
  std::int64_t m_elapsedMs = 0;
  int m_flashSeconds = -1;
  std::string m_drawn;
  bool m_finished = false;
};

class PlainDisplay final : public ProgressDisplay {
 public:
  PlainDisplay(std::string address, int outFd, int errFd) : m_address(std::move(address)), m_out(outFd), m_err(errFd) {}

  void Status(const std::string& text) override {
    if (text == m_status) return;
    m_status = text;
    if (!text.empty()) Line();
  }
  void Percent(int percent) override {
    m_percent = percent;
    // One line per tenth reached.
    if (percent / 10 > m_lastTenth) {
      m_lastTenth = percent / 10;
      Line();
    }
    if (percent < m_lastTenth * 10) m_lastTenth = percent / 10;
  }
  void Tick(std::int64_t elapsedMs, int) override { m_elapsedMs = elapsedMs; }
  void Message(const std::string& line) override { WriteAll(m_err, line + "\n"); }
  void Finish() override {}
  bool WantsTicks() const override { return false; }

 private:
  void Line() {
    std::string line = m_address + " " + FormatElapsed(m_elapsedMs) + " " + std::to_string(m_percent) + "%";
    if (!m_status.empty()) line += " " + m_status;
    WriteAll(m_out, line + "\n");
  }

  std::string m_address;
  int m_out;
  int m_err;
  std::string m_status;
  int m_percent = 0;
  int m_lastTenth = 0;
  std::int64_t m_elapsedMs = 0;
};

class ChildDisplay final : public ProgressDisplay {
 public:
  ChildDisplay(int outFd, int errFd) : m_out(outFd), m_err(errFd) {}
  void Status(const std::string& text) override {
    if (text == m_status) return;
    SendPendingPercent();
    m_status = text;
    WriteAll(m_out, "status\t" + text + "\n");
  }
  // The fleet redraws its table at most ten times a second and prints a
  // plain line at each tenth, so a line for each of the hundred steps would
  // only wake it: a new tenth and the end go out at once, other steps at
  // most every 100 ms, and whatever is left with the next status, tick or
  // the end of the run.
  void Percent(int percent) override {
    if (percent == m_percent) return;
    m_percent = percent;
    const std::int64_t now = LoopNowMs();
    if (m_sentPercent < 0 || percent / 10 != m_sentPercent / 10 || percent == 100 ||
        now - m_sentMs >= kPercentEveryMs)
      SendPercent(now);
  }
  void Tick(std::int64_t, int flashSeconds) override {
    SendPendingPercent();
    if (flashSeconds < 0 || flashSeconds == m_flashSeconds) return;
    m_flashSeconds = flashSeconds;
    WriteAll(m_out, "flash\t" + std::to_string(flashSeconds) + "\n");
  }
  void Message(const std::string& line) override { WriteAll(m_err, line + "\n"); }
  void Finish() override { SendPendingPercent(); }
  bool WantsTicks() const override { return true; }

 private:
  static constexpr std::int64_t kPercentEveryMs = 100;

  void SendPercent(std::int64_t now) {
    m_sentPercent = m_percent;
    m_sentMs = now;
    WriteAll(m_out, "percent\t" + std::to_string(m_percent) + "\n");
  }
  void SendPendingPercent() {
    if (m_percent >= 0 && m_percent != m_sentPercent) SendPercent(LoopNowMs());
  }

  int m_out;
  int m_err;
  std::string m_status;
  int m_percent = -1;
  int m_sentPercent = -1;
  std::int64_t m_sentMs = 0;
  int m_flashSeconds = -1;
};

}  // namespace

int DisplayWidth(const std::string& utf8) {
  int width = 0;
  for (std::size_t i = 0; i < utf8.size();) {
    std::size_t length = 0;
    width += IsWide(Decode(utf8, i, length)) ? 2 : 1;
    i += length;
  }
  return width;
}

std::unique_ptr<ProgressDisplay> MakeTerminalDisplay(const std::string& address, int outFd, int errFd) {
  return std::make_unique<TerminalDisplay>(address, outFd, errFd);
}
std::unique_ptr<ProgressDisplay> MakePlainDisplay(const std::string& address, int outFd, int errFd) {
  return std::make_unique<PlainDisplay>(address, outFd, errFd);
}
std::unique_ptr<ProgressDisplay> MakeChildDisplay(int outFd, int errFd) {
  return std::make_unique<ChildDisplay>(outFd, errFd);
}

}  // namespace cli
