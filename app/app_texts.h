// Texts of the application shared by its dialogs (Shift_JIS bytes; each
// comment gives the text).
#pragma once

// The firmware revision the program carries, shown in the window titles.
inline constexpr char FIRMWARE_REVISION[] = "QUARNE ZBN30e Rev. 3.02.15";
// How a dialog's caption is completed with the revision.
inline constexpr char TITLE_REVISION_FORMAT[] = " <%s>";
