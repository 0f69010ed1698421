#include "cli/progress_display.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "cli/cli_language.h"
#include "platform/fd_output.h"
#include "texts/text_width.h"
#include "tftp/tftp_client.h"

namespace cli {

namespace {

// "m:ss" of a duration.
std::string FormatElapsed(std::int64_t nMs) {
  if (nMs < 0) nMs = 0;
  std::int64_t nSeconds = nMs / 1000;
  char szText[32];
  std::snprintf(szText, sizeof szText, "%lld:%02lld", static_cast<long long>(nSeconds / 60),
                static_cast<long long>(nSeconds % 60));
  return szText;
}

int TerminalColumns(int nFd) {
  int nColumns = 80, nRows = 24;
  platform::TerminalSize(nFd, nColumns, nRows);
  return nColumns;
}

std::string Bar(int nPercent, int nWidth) {
  // Rounds down: 37 % of 20 cells is 740 / 100 = 7, and 99 % fills 19, so the bar is full only
  // from 100 % on.
  int nFilled = nPercent * nWidth / 100;
  std::string strBar = "[";
  for (int i = 0; i < nWidth; ++i) strBar += i < nFilled ? '#' : '.';
  return strBar + "]";
}

std::string FlashPart(int nFlashSeconds) {
  char szText[64];
  std::snprintf(szText, sizeof szText, "%d/%u s", nFlashSeconds, TFTP_FLASH_WAIT_MS / 1000);
  return szText;
}

class CTerminalDisplay final : public IProgressDisplay {
 public:
  CTerminalDisplay(std::string strAddress, int nOutFd, int nErrFd)
      : m_strAddress(std::move(strAddress)), m_nOutFd(nOutFd), m_nErrFd(nErrFd) {}

  void Status(const std::string& strText) override {
    m_strStatus = strText;
    Redraw();
  }
  void Percent(int nPercent) override {
    m_nPercent = nPercent;
    Redraw();
  }
  void Tick(std::int64_t nElapsedMs, int nFlashSeconds) override {
    m_nElapsedMs = nElapsedMs;
    m_nFlashSeconds = nFlashSeconds;
    Redraw();
  }
  void Message(const std::string& strLine) override {
    // The message goes above the progress line, which is drawn again below.
    platform::WriteAll(m_nOutFd, "\r\x1b[K");
    platform::WriteAll(m_nErrFd, strLine + "\n");
    m_strDrawn.clear();
    Redraw();
  }
  void Finish() override {
    Redraw();
    platform::WriteAll(m_nOutFd, "\n");
    m_bFinished = true;
  }
  bool WantsTicks() const override { return true; }

 private:
  void Redraw() {
    if (m_bFinished) return;
    std::string strLine = m_strAddress + "  " + Bar(m_nPercent, 20) + " " + std::to_string(m_nPercent) + "%  " +
                       FormatElapsed(m_nElapsedMs);
    if (m_nFlashSeconds >= 0) strLine += "  " + std::string(Tr("FROM ", "flash ")) + FlashPart(m_nFlashSeconds);
    if (!m_strStatus.empty()) strLine += "  " + m_strStatus;
    strLine = FitWidth(strLine, TerminalColumns(m_nOutFd) - 1);
    if (strLine == m_strDrawn) return;
    m_strDrawn = strLine;
    platform::WriteAll(m_nOutFd, "\r\x1b[K" + strLine);
  }

  std::string m_strAddress;
  int m_nOutFd;
  int m_nErrFd;
  std::string m_strStatus;
  int m_nPercent = 0;
  std::int64_t m_nElapsedMs = 0;
  int m_nFlashSeconds = -1;
  std::string m_strDrawn;
  bool m_bFinished = false;
};

class CPlainDisplay final : public IProgressDisplay {
 public:
  CPlainDisplay(std::string strAddress, int nOutFd, int nErrFd) : m_strAddress(std::move(strAddress)), m_nOutFd(nOutFd), m_nErrFd(nErrFd) {}

  void Status(const std::string& strText) override {
    if (strText == m_strStatus) return;
    m_strStatus = strText;
    if (!strText.empty()) Line();
  }
  void Percent(int nPercent) override {
    m_nPercent = nPercent;
    // One line per tenth reached.
    if (nPercent / 10 > m_nLastTenth) {
      m_nLastTenth = nPercent / 10;
      Line();
    }
    if (nPercent < m_nLastTenth * 10) m_nLastTenth = nPercent / 10;
  }
  void Tick(std::int64_t nElapsedMs, int) override { m_nElapsedMs = nElapsedMs; }
  void Message(const std::string& strLine) override { platform::WriteAll(m_nErrFd, strLine + "\n"); }
  void Finish() override {}
  bool WantsTicks() const override { return false; }

 private:
  void Line() {
    std::string strLine = m_strAddress + " " + FormatElapsed(m_nElapsedMs) + " " + std::to_string(m_nPercent) + "%";
    if (!m_strStatus.empty()) strLine += " " + m_strStatus;
    platform::WriteAll(m_nOutFd, strLine + "\n");
  }

  std::string m_strAddress;
  int m_nOutFd;
  int m_nErrFd;
  std::string m_strStatus;
  int m_nPercent = 0;
  int m_nLastTenth = 0;
  std::int64_t m_nElapsedMs = 0;
};

class CQuietDisplay final : public IProgressDisplay {
 public:
  explicit CQuietDisplay(int nErrFd) : m_nErrFd(nErrFd) {}
  void Status(const std::string&) override {}
  void Percent(int) override {}
  void Tick(std::int64_t, int) override {}
  void Message(const std::string& strLine) override { platform::WriteAll(m_nErrFd, strLine + "\n"); }
  void Finish() override {}
  bool WantsTicks() const override { return false; }

 private:
  int m_nErrFd;
};

}  // namespace

// The caller owns the returned display, but the display does not own its descriptors: it keeps the
// numbers and never closes them, so they must stay open while it is in use. The same holds for the
// other three.
std::unique_ptr<IProgressDisplay> MakeQuietDisplay(int nErrFd) { return std::make_unique<CQuietDisplay>(nErrFd); }

std::unique_ptr<IProgressDisplay> MakeTerminalDisplay(const std::string& strAddress, int nOutFd, int nErrFd) {
  return std::make_unique<CTerminalDisplay>(strAddress, nOutFd, nErrFd);
}
std::unique_ptr<IProgressDisplay> MakePlainDisplay(const std::string& strAddress, int nOutFd, int nErrFd) {
  return std::make_unique<CPlainDisplay>(strAddress, nOutFd, nErrFd);
}

}  // namespace cli
