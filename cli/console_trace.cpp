#include "cli/console_trace.h"

#include "platform/fd_output.h"
#include "texts/shown_word.h"
#include "platform/sjis_text.h"

namespace cli {

namespace {

// The trace lines of one piece of the dialogue.
std::string ConsoleTraceLines(bool bSent, std::string_view text) {
  const std::string strText = platform::SjisToUtf8(text);
  const char* pszPrefix = bSent ? "> " : "< ";
  std::string strLines;
  std::string strLine;
  auto endLine = [&] {
    strLines += pszPrefix + strLine + "\n";
    strLine.clear();
  };
  for (std::size_t i = 0; i < strText.size(); ++i) {
    auto c = static_cast<unsigned char>(strText[i]);
    if (c == '\n') {
      endLine();
    } else if (c == '\r') {
      // The "\n" that follows ends the line; ending it here too would add an empty one.
      if (i + 1 < strText.size() && strText[i + 1] == '\n') continue;
      endLine();
    } else {
      AppendShownByte(strLine, c);
    }
  }
  // Text without a final line end still gets its line.
  if (!strLine.empty()) endLine();
  return strLines;
}

}  // namespace

ConsoleTrace MakeConsoleTrace(int nFd) {
  return [nFd](bool bSent, std::string_view text) { platform::WriteAll(nFd, ConsoleTraceLines(bSent, text)); };
}

}  // namespace cli
