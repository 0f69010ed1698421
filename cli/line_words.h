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

#include <string>
#include <vector>

namespace cli {

struct LineWord {
  std::string strText;
  bool bQuoted = false;  // some part of it was quoted or escaped
};

// The words of strLine (without its line end). False, with strError saying
// why (never the line itself: it may hold passwords), for a quote that is
// not closed or a backslash at the line's end.
bool SplitLineWords(const std::string& strLine, std::vector<LineWord>& vecWords, std::string& strError);

}  // namespace cli
