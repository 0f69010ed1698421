// The firmware revision a router's console greeting shows ("… ZBN30e Rev.
// 3.01.07 …", or "Rev.3.01.07" with no space), and the order of revisions.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The first revision the text shows: "Rev." followed by at most one space and
// a dotted number (digits, then one or more groups of a dot and digits). A
// dot that ends a sentence after the number is not part of it. A number
// followed at once by a letter, a digit group too long to compare (more than
// 9 digits), or no dotted number at all is not a revision; nullopt when the
// text shows none.
std::optional<std::string> FindFirmwareRevision(std::string_view text);

// Orders two revisions as FindFirmwareRevision gives them, group by group as
// numbers ("3.10" is newer than "3.9", "3.02" equals "3.2", a missing group
// counts as 0): negative when a is older than b, 0 when equal, positive when
// a is newer.
int CompareFirmwareRevisions(std::string_view a, std::string_view b);
