// Opening and reading the files a user names (the report, the password
// file, the fleet file, the report a resume reads) and the lines a script
// or a person hands over, so that none of them can hold the program: an
// open never waits for the other end of a FIFO, and a read from anything
// but a regular file waits in poll() beside the signal pipe, for a limited
// time. A FIFO that no process reads is refused at once; a FIFO whose
// writer never comes, never writes or never closes ends the read when its
// time is up; a signal that stops a run ends it at once.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <string>

namespace platform {

class CSignalPipe;

// How long a read from a pipe (a shell's <(...), a FIFO, /dev/fd/N) may
// take in all, from the open to the writer's end of file: a script that
// builds a router list (an inventory query) before it writes has a minute;
// a writer that is stuck, or a FIFO that nobody will ever write into, ends
// the program with a message after it rather than holding it for ever.
inline constexpr int PIPE_READ_LIMIT_MS = 60'000;

// Opens strPath for reading without waiting (a FIFO opens at once, whether
// or not a writer has it), close-on-exec, never as the controlling
// terminal, and looks at what it is. Returns 0 and the descriptor in nFd
// and what fstat says of it in info, or the errno of the failure (nFd -1).
int OpenToRead(const std::string& strPath, int& nFd, struct stat& info);

enum class ReadEnd {
  Whole,        // up to the end of the file: strText holds it
  TooLarge,     // more than nMaxBytes
  Failed,       // read() or poll() failed: nErrno says why
  TimedOut,     // a pipe's writer did not end within the limit
  Interrupted,  // a signal that stops a run: nSignal says which
};

struct ReadOutcome {
  ReadEnd end = ReadEnd::Whole;
  int nErrno = 0;
  int nSignal = 0;
  int nLimitMs = 0;  // TimedOut: the limit that passed
};

// Reads nFd (as OpenToRead gave it, with info) to its end into strText,
// at most nMaxBytes. A regular file is read straight through; anything else
// is waited for in poll() with the signal pipe, at most nLimitMs in all.
ReadOutcome ReadToEnd(int nFd, const struct stat& info, CSignalPipe& signals, std::size_t nMaxBytes, int nLimitMs,
                      std::string& strText);

// Reads one line from nFd a byte at a time, so that nothing after its end
// is taken; waits in poll() beside the signal pipe without a limit of time
// (a person may be typing it). nTotal counts the bytes taken so far, at
// most nMaxBytes in all (TooLarge). Whole: strLine holds the line without
// its LF or CR LF, and bEnded says the input ended first (strLine then
// holds what came after the last line end).
ReadOutcome ReadLine(int nFd, CSignalPipe& signals, std::size_t nMaxBytes, std::size_t& nTotal, std::string& strLine,
                     bool& bEnded);

// Opens strPath for appending (created with mode 0644 when missing),
// close-on-exec, never as the controlling terminal, without waiting: a FIFO
// that no process has open for reading is refused (ENXIO) instead of
// waited for. Once open, writes block as usual. Returns 0 and the
// descriptor in nFd, or the errno of the failure (nFd -1).
int OpenToAppend(const std::string& strPath, int& nFd);

}  // namespace platform
