/*
 * Splits a line in one pass from left to right. The outer loop skips blanks and stops at a comment
 * or the end; the inner one gathers a word from plain bytes, escapes and quoted parts until a
 * blank outside quotes. Faults leave through Refuse, which empties the list and fills in the
 * error.
 */
#include "fleet/line_words.h"

#include <string.h>

namespace fleet {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The words read so far may hold passwords: overwritten before a refusal.
bool Refuse(LineWord& word, std::vector<LineWord>& vecWords, LineWordsError& error, LineWordsFault fault,
            std::size_t nAt, char cQuote = 0) {
  // The unfinished word joins the list first, so that the loop below overwrites it too.
  vecWords.push_back(std::move(word));
  for (LineWord& w : vecWords)
    if (!w.strText.empty()) ::explicit_bzero(w.strText.data(), w.strText.size());
  vecWords.clear();
  error.fault = fault;
  error.nColumn = nAt + 1;
  error.cQuote = cQuote;
  return false;
}

}  // namespace

bool SplitLineWords(const std::string& strLine, std::vector<LineWord>& vecWords, LineWordsError& error) {
  vecWords.clear();
  error = LineWordsError{};
  const std::size_t nSize = strLine.size();
  std::size_t i = 0;
  for (;;) {
    while (i < nSize && IsBlank(strLine[i])) ++i;
    if (i == nSize || strLine[i] == '#') return true;  // the end, or a comment
    LineWord word;
    while (i < nSize && !IsBlank(strLine[i])) {
      const char c = strLine[i];
      if (c == '\\') {
        if (i + 1 == nSize) return Refuse(word, vecWords, error, LineWordsFault::BackslashAtEnd, i);
        word.strText += strLine[i + 1];
        word.bQuoted = true;
        i += 2;
      } else if (c == '\'' || c == '"') {
        const std::size_t nOpen = i++;
        while (i < nSize && strLine[i] != c) {
          // Steps over the backslash, so that the next line takes the escaped byte and an escaped
          // quote does not end the loop.
          if (c == '"' && strLine[i] == '\\' && i + 1 < nSize && (strLine[i + 1] == '"' || strLine[i + 1] == '\\')) ++i;
          word.strText += strLine[i++];
        }
        // Reports the opening quote's column, since the scan itself has run to the line's end.
        if (i == nSize) return Refuse(word, vecWords, error, LineWordsFault::QuoteNotClosed, nOpen, c);
        ++i;  // the closing quote
        word.bQuoted = true;
      } else {
        word.strText += c;
        // Counting stops for good at the first quote or escape: site="a b" gives 5.
        if (!word.bQuoted) ++word.nPlainBytes;
        ++i;
      }
    }
    vecWords.push_back(std::move(word));
  }
}

}  // namespace fleet
