// The one table of error codes and their messages, and CErrorMessage, which
// turns a code into its text. Texts are Shift_JIS; each message is held in
// Japanese and English, shown in the program's language. The window program
// shows them in a message box (app/error_message_box.h).
#pragma once

#include <cstddef>
#include <string>

#include "texts/localized_text.h"

// One entry of the message table: a code and its constant text.
struct ErrorTableEntry {
  int nCode;
  LocalizedText text;
};

// The code of the end entry; its text is given for every code not listed.
constexpr int ERROR_TABLE_END = -1;
// 27 codes, in table order, followed by the end entry.
constexpr std::size_t ERROR_TABLE_CODES = 27;
extern const ErrorTableEntry g_errorTable[ERROR_TABLE_CODES + 1];
// The codes only the command line's runs end with (the revision gate, the
// verify step, a refused console connection), looked up when the table above
// lacks a code.
constexpr std::size_t RUN_ERROR_TABLE_CODES = 5;
extern const ErrorTableEntry g_runErrorTable[RUN_ERROR_TABLE_CODES];

class CErrorMessage {
 public:
  CErrorMessage() = default;
  virtual ~CErrorMessage() = default;

  // The text of the code: the first entry whose code matches, or the end
  // entry's text when none does, in the program's language. Never null.
  static const char* GetText(int nCode);
  static const char* GetText(int nCode, UiLanguage language);

  // The text a message box shows for the code: "%s", or "%s\n<%s>" with an
  // extra text (even an empty one).
  static std::string BuildMessage(int nCode, const char* pszExtra);
};
