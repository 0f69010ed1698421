// Reading an input to its end without letting it hold the program: never
// more than a given size, and, for anything but a regular file (a pipe, a
// terminal), waiting in poll() beside a descriptor that tells of a stop (a
// signal pipe's read end), so that Ctrl-C ends the wait for a writer that
// never comes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

enum class ReadEnd {
  Whole,     // up to the end of the input: the text holds it
  TooLarge,  // more than the size allowed
  Failed,    // read() or poll() failed: nErrno says why
  Stopped,   // nStopFd became readable first (nothing is taken from it)
};

// Appends what nFd holds to strText, at most nMaxBytes in all. nStopFd < 0:
// nothing stops the wait.
ReadEnd ReadToEnd(int nFd, std::size_t nMaxBytes, int nStopFd, std::string& strText, int& nErrno);

// A UTF-8 byte-order mark, which some editors put at the start of a text file.
inline constexpr std::string_view UTF8_BYTE_ORDER_MARK = "\xEF\xBB\xBF";
// The text without a byte-order mark at its start.
inline std::string_view WithoutByteOrderMark(std::string_view strText) {
  return strText.substr(0, UTF8_BYTE_ORDER_MARK.size()) == UTF8_BYTE_ORDER_MARK
             ? strText.substr(UTF8_BYTE_ORDER_MARK.size())
             : strText;
}

}  // namespace platform
