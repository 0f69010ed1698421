/*
 * Appends time-stamped lines to a file, or does nothing while none is open, and renders raw bytes
 * as readable text.
 */
#include "tools/router-sim/sim_log.h"

#include <sys/time.h>

#include <ctime>

namespace routersim {

CSimLog::~CSimLog() {
  if (m_pFile) fclose(m_pFile);
}

bool CSimLog::Open(const std::string& strPath) {
  if (strPath.empty()) return true;
  m_pFile = fopen(strPath.c_str(), "ae");
  return m_pFile != nullptr;
}

void CSimLog::Line(std::string_view strText) {
  if (!m_pFile) return;
  timeval tv{};
  gettimeofday(&tv, nullptr);
  tm t{};
  gmtime_r(&tv.tv_sec, &t);
  char szStamp[64];
  snprintf(szStamp, sizeof szStamp, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ ", t.tm_year + 1900, t.tm_mon + 1,
           t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, static_cast<int>(tv.tv_usec / 1000));
  fputs(szStamp, m_pFile);
  fputs(m_strPrefix.c_str(), m_pFile);
  fwrite(strText.data(), 1, strText.size(), m_pFile);
  fputc('\n', m_pFile);
  // Flushed per line so that a reader can follow the log and a crash loses no finished line.
  fflush(m_pFile);
}

std::string Printable(std::string_view strBytes, size_t nMax) {
  std::string strOut;
  size_t n = 0;
  for (unsigned char c : strBytes) {
    // The limit counts input bytes: with 64, the 65th adds the dots, while exactly 64 add none.
    if (n++ == nMax) {
      strOut += "...";
      break;
    }
    // The backslash is escaped too, so \x0A in the output can only mean a byte.
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      strOut += static_cast<char>(c);
    } else {
      char sz[8];
      snprintf(sz, sizeof sz, "\\x%02X", c);
      strOut += sz;
    }
  }
  return strOut;
}

}  // namespace routersim
