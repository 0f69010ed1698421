// Human-readable event log of the simulated router: one line per TFTP
// packet seen or sent and per console connection event, each stamped with
// the UTC wall-clock time in milliseconds.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace routersim {

class CSimLog {
 public:
  CSimLog() = default;
  ~CSimLog();
  CSimLog(const CSimLog&) = delete;
  CSimLog& operator=(const CSimLog&) = delete;

  // Opens (appends to) the log file; an empty path keeps the log off.
  bool Open(const std::string& strPath);
  bool IsOpen() const { return m_pFile != nullptr; }
  void Line(std::string_view strText);
  // Text put after the time stamp of every line (a fleet router's address).
  void SetPrefix(const std::string& strPrefix) { m_strPrefix = strPrefix + " "; }

 private:
  FILE* m_pFile = nullptr;
  std::string m_strPrefix;
};

// Printable rendering of arbitrary bytes: ASCII as is, others as \xNN.
std::string Printable(std::string_view strBytes, size_t nMax = 64);

}  // namespace routersim
