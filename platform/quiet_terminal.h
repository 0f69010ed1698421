// The controlling terminal (/dev/tty) with its echo off for as long as
// this lives, to ask for a secret: a line typed there shows nothing and
// ends with Enter, whatever the terminal sends for it, and Ctrl-C still
// signals. The terminal's settings come back when it goes, whatever
// happened in between.
#pragma once

#include <termios.h>

namespace platform {

class CQuietTerminal {
 public:
  CQuietTerminal();
  ~CQuietTerminal();
  CQuietTerminal(const CQuietTerminal&) = delete;
  CQuietTerminal& operator=(const CQuietTerminal&) = delete;

  // False: the program has no terminal (or /dev/tty is none).
  bool IsOpen() const { return m_nFd >= 0; }
  // The terminal, to write the prompt to and read the line from.
  int Fd() const { return m_nFd; }

 private:
  int m_nFd = -1;
  termios m_saved{};
};

}  // namespace platform
