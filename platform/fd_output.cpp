#include "platform/fd_output.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace platform {

bool WriteAll(int nFd, const std::string& strText) {
  std::size_t nDone = 0;
  while (nDone < strText.size()) {
    ssize_t n = ::write(nFd, strText.data() + nDone, strText.size() - nDone);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    nDone += static_cast<std::size_t>(n);
  }
  return true;
}

bool IsTerminal(int nFd) {
  const char* pszTerm = std::getenv("TERM");
  return ::isatty(nFd) != 0 && !(pszTerm != nullptr && std::strcmp(pszTerm, "dumb") == 0);
}

bool TerminalSize(int nFd, int& nColumns, int& nRows) {
  winsize size{};
  if (::ioctl(nFd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) return false;
  nColumns = size.ws_col;
  nRows = size.ws_row;
  return true;
}

}  // namespace platform
