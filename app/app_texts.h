// Texts of the application shared by its dialogs (Shift_JIS bytes; each
// comment gives the text).
#pragma once

// How a dialog's caption is completed with the firmware revision the program
// carries (the device profile's).
inline constexpr char TITLE_REVISION_FORMAT[] = " <%s>";
