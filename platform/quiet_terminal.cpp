#include "platform/quiet_terminal.h"

#include <fcntl.h>
#include <unistd.h>

namespace platform {

CQuietTerminal::CQuietTerminal() {
  m_nFd = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
  if (m_nFd >= 0 && ::tcgetattr(m_nFd, &m_saved) != 0) {
    ::close(m_nFd);
    m_nFd = -1;
  }
  if (m_nFd < 0) return;
  termios quiet = m_saved;
  quiet.c_lflag &= static_cast<tcflag_t>(~(ECHO | ECHONL));
  quiet.c_lflag |= ICANON | ISIG;
  quiet.c_iflag |= ICRNL;  // Enter ends the line, whatever the terminal sends for it
  ::tcsetattr(m_nFd, TCSAFLUSH, &quiet);
}

CQuietTerminal::~CQuietTerminal() {
  if (m_nFd < 0) return;
  ::tcsetattr(m_nFd, TCSAFLUSH, &m_saved);
  ::close(m_nFd);
}

}  // namespace platform
