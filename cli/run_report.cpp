#include "cli/run_report.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "cli/cli_language.h"
#include "cli/fd_output.h"
#include "console/command_table.h"

namespace cli {

std::string JsonQuote(const std::string& strText) {
  std::string out = "\"";
  for (char ch : strText) {
    // As unsigned char, the bytes of a multi-byte UTF-8 character are 0x80 or more and pass
    // through unchanged; as a signed char they would be negative and count as below 0x20.
    unsigned char c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char szEscaped[8];
          std::snprintf(szEscaped, sizeof szEscaped, "\\u%04x", c);
          out += szEscaped;
        } else {
          out += ch;
        }
    }
  }
  return out + "\"";
}

std::string IsoUtc(std::chrono::system_clock::time_point tWhen) {
  using namespace std::chrono;
  // Split into whole seconds for the calendar and a rest for the fraction: 1500 ms after the epoch
  // gives 1 and 500, so "1970-01-01T00:00:01.500Z".
  auto nMs = duration_cast<milliseconds>(tWhen.time_since_epoch()).count();
  std::time_t nSeconds = static_cast<std::time_t>(nMs / 1000);
  std::tm utc{};
  ::gmtime_r(&nSeconds, &utc);
  char szText[96];
  std::snprintf(szText, sizeof szText, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(nMs % 1000));
  return szText;
}

void SetReportTimes(RunReport& report, std::chrono::system_clock::time_point tStarted,
                    std::chrono::system_clock::time_point tEnded) {
  using namespace std::chrono;
  report.tStarted = tStarted;
  report.tEnded = tEnded;
  double dSeconds = static_cast<double>(duration_cast<milliseconds>(tEnded - tStarted).count()) / 1000.0;
  // The system clock can be set back during a run, which would make the difference negative. The
  // two times themselves stay as given.
  report.dSeconds = dSeconds < 0 ? 0.0 : dSeconds;
}

std::string TftpHostModeName(int nMode) {
  switch (nMode) {
    case TFTP_HOST_ADDRESS: return "address";
    case TFTP_HOST_ANY: return "any";
    case TFTP_HOST_UNKNOWN: return "unknown";
    default: return "none";
  }
}

std::string ReportJson(const RunReport& r) {
  char szSeconds[32];
  std::snprintf(szSeconds, sizeof szSeconds, "%.3f", r.dSeconds);
  std::string strJson = "{\"address\":" + JsonQuote(r.strAddress) + ",\"result\":" + JsonQuote(r.strResult) +
                        ",\"code\":" + std::to_string(r.nCode) + ",\"message\":" + JsonQuote(r.strMessage) +
                        ",\"started\":" + JsonQuote(IsoUtc(r.tStarted)) + ",\"ended\":" + JsonQuote(IsoUtc(r.tEnded)) +
                        ",\"seconds\":" + szSeconds + ",\"bytes\":" + std::to_string(r.nBytes) +
                        ",\"resends\":" + std::to_string(r.nResends) +
                        ",\"tftp_host_before\":" + TftpHostJson(r.tftpHostBefore) +
                        ",\"phase\":" + JsonQuote(r.strPhase) + ",\"tftp_host_after\":" + JsonQuote(r.strTftpHostAfter) +
                        ",\"revision_before\":" + JsonQuoteOrNull(r.revisionBefore) +
                        ",\"revision_after\":" + JsonQuoteOrNull(r.revisionAfter) +
                        ",\"tries\":" + std::to_string(r.nTries) + ",\"site\":" + JsonQuoteOrNull(r.strSite) +
                        ",\"format\":" + std::to_string(REPORT_FORMAT);
  return strJson + "}";
}

std::string JsonQuoteOrNull(const std::optional<std::string>& strText) {
  // The null stands without quotes, so a missing value differs from an empty text, which gives "".
  return strText ? JsonQuote(*strText) : "null";
}

std::string TftpHostJson(const std::optional<TftpHostSetting>& setting) {
  if (!setting) return "null";
  return "{\"mode\":" + JsonQuote(setting->strMode) + ",\"address\":" + JsonQuote(setting->strAddress) + "}";
}

CReportFile::~CReportFile() {
  // Standard output is not owned: Open leaves m_bOwnFd false for "-", so it stays open for the
  // rest of the program.
  if (m_bOwnFd && m_nFd >= 0) ::close(m_nFd);
}

std::string CReportFile::Open(const std::string& strPath) {
  if (strPath == "-") {
    m_nFd = STDOUT_FILENO;
    return "";
  }
  // O_APPEND puts each write at the file's current end and keeps earlier lines. O_NOCTTY keeps a
  // terminal given as the path from becoming the controlling terminal.
  m_nFd = ::open(strPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY, 0644);
  if (m_nFd < 0)
    return Tr("レポートファイル '", "cannot write the report file '") + strPath + Tr("' に書けません: ", "': ") +
           ::strerror(errno);
  m_bOwnFd = true;
  return "";
}

bool CReportFile::Append(const std::string& strLine, std::string& strWhy) {
  if (m_nFd < 0) return false;
  if (!AppendReportLine(m_nFd, strLine, strWhy)) return false;
  return true;
}

std::string ReportWriteFailedText(const std::string& strWhy) {
  return Tr("レポートを書けませんでした: ", "the report could not be written: ") + strWhy;
}

bool AppendReportLine(int nFd, const std::string& strLine, std::string& strWhy) {
  // The line end goes into the same buffer, so that one write carries both.
  const std::string strWhole = strLine + "\n";
  // Where the file ended before: a line cut short is cut off again there.
  const off_t nEnd = ::lseek(nFd, 0, SEEK_END);
  ssize_t n;
  do {
    // Repeated only after EINTR, when nothing was written, so no part of the line can appear
    // twice.
    n = ::write(nFd, strWhole.data(), strWhole.size());
  } while (n < 0 && errno == EINTR);
  // A short write sets no errno, so a full disk is named as the reason. If 120 of 201 bytes went
  // out, the file is cut back to nEnd and the 120 bytes are gone.
  if (n != static_cast<ssize_t>(strWhole.size())) {
    strWhy = n < 0 ? ::strerror(errno) : ::strerror(ENOSPC);
    if (n > 0 && nEnd >= 0) {
      int nResult = ::ftruncate(nFd, nEnd);
      (void)nResult;  // a pipe or terminal cannot be cut: nothing more to do
    }
    return false;
  }
  // On the disk before the next router's line; a pipe or terminal has no
  // disk behind it.
  if (::fdatasync(nFd) != 0 && errno != EINVAL && errno != EROFS) {
    strWhy = ::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace cli
