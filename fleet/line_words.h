// The words of one line of a file a person writes (the fleet file), read
// as a shell reads them, so that a password may begin with '#' or hold a
// blank:
//  - words are parted by blanks (spaces, tabs);
//  - '…' keeps everything up to the next ' as it is;
//  - "…" keeps everything up to the next ", where \" and \\ stand for " and
//    \ (any other backslash stays);
//  - outside quotes a backslash takes the byte after it as it is;
//  - a '#' outside quotes at the start of a word begins a comment up to the
//    line's end ("pw#1" is a word; "#pw", '#pw' and \#pw are words only
//    when quoted or escaped);
//  - quotes and escapes may join within a word (a"b c"'d' is "ab cd"), and
//    "" or '' is an empty word.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace fleet {

struct LineWord {
  std::string strText;
  bool bQuoted = false;  // some part of it was quoted or escaped
  // How many of its first bytes stood as they are, before any quote or
  // escape (a tag such as site=NAME is one only when its name is there).
  std::size_t nPlainBytes = 0;
};

enum class LineWordsFault {
  None,
  QuoteNotClosed,  // cQuote at nColumn has no partner
  BackslashAtEnd,  // the line ends in a backslash (nColumn)
};

// Where the line cannot be read, never the line itself (it may hold
// passwords).
struct LineWordsError {
  LineWordsFault fault = LineWordsFault::None;
  std::size_t nColumn = 0;  // from 1
  char cQuote = 0;
};

// The words of strLine (without its line end). False, with the error (the
// words read so far wiped), for a quote that is not closed or a backslash
// at the line's end.
bool SplitLineWords(const std::string& strLine, std::vector<LineWord>& vecWords, LineWordsError& error);

}  // namespace fleet
