/*
 * Splits a line in one pass from left to right: the outer loop skips blanks and starts a word, the
 * inner one adds to it up to a blank outside quotes. A fault ends the pass through Refuse, so the
 * caller gets either the whole list or an empty one.
 */
#include "cli/line_words.h"

#include <string.h>

#include "cli/cli_language.h"

namespace cli {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The words read so far may hold passwords: overwritten before a refusal.
bool Refuse(LineWord& word, std::vector<LineWord>& vecWords) {
  // The unfinished word joins the list so that the one loop overwrites it too.
  vecWords.push_back(std::move(word));
  for (LineWord& w : vecWords)
    if (!w.strText.empty()) ::explicit_bzero(w.strText.data(), w.strText.size());
  vecWords.clear();
  return false;
}

}  // namespace

bool SplitLineWords(const std::string& strLine, std::vector<LineWord>& vecWords, std::string& strError) {
  vecWords.clear();
  const std::size_t nSize = strLine.size();
  std::size_t i = 0;
  for (;;) {
    while (i < nSize && IsBlank(strLine[i])) ++i;
    // Tested only where a word would start, so the '#' in pw#1 is an ordinary byte.
    if (i == nSize || strLine[i] == '#') return true;  // the end, or a comment
    LineWord word;
    while (i < nSize && !IsBlank(strLine[i])) {
      const char c = strLine[i];
      if (c == '\\') {
        if (i + 1 == nSize) {
          strError = Tr("行末にバックスラッシュがあります", "a backslash ends the line");
          return Refuse(word, vecWords);
        }
        word.strText += strLine[i + 1];
        word.bQuoted = true;
        i += 2;
      } else if (c == '\'' || c == '"') {
        const std::size_t nOpen = i++;
        while (i < nSize && strLine[i] != c) {
          // Skips the backslash, and the next line takes the byte after it: "a\"b" gives a"b,
          // while "a\tb" keeps its backslash.
          if (c == '"' && strLine[i] == '\\' && i + 1 < nSize && (strLine[i + 1] == '"' || strLine[i + 1] == '\\')) ++i;
          word.strText += strLine[i++];
        }
        if (i == nSize) {
          // nOpen counts from 0, the message from 1.
          strError = CurrentUiLanguage() == UiLanguage::ENGLISH
                         ? "the quote " + std::string(1, c) + " at byte " + std::to_string(nOpen + 1) + " is not closed"
                         : std::to_string(nOpen + 1) + " バイト目の引用符 " + std::string(1, c) + " が閉じていません";
          return Refuse(word, vecWords);
        }
        ++i;  // the closing quote
        word.bQuoted = true;
      } else {
        word.strText += c;
        ++i;
      }
    }
    vecWords.push_back(std::move(word));
  }
}

}  // namespace cli
