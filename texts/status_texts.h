// The status line's texts, indexed by the TFTP engine's state: the Japanese
// original (Shift_JIS) and its English translation.
#pragma once

#include "texts/localized_text.h"

constexpr int TFTP_STATUS_TEXT_COUNT = 10;
extern const LocalizedText g_tftpStatusText[TFTP_STATUS_TEXT_COUNT];
// The status text of a state in the program's language ("" for a state out
// of range).
const char* TftpStatusText(int nState);
