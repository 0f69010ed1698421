// Text from a report (a router's messages and revisions among it) made safe
// for HTML and XML 1.0, in element content and in quoted attribute values
// alike: the five special characters as references, tabs and line ends (CR
// LF, CR or LF: one LF) as character references (so attributes keep them),
// every character that XML 1.0 forbids or HTML takes as a parse error
// (other control characters, noncharacters) and every byte that is no
// UTF-8 as U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace fleet {

std::string EscapeMarkup(std::string_view strText);

// The same replacements without the references: valid UTF-8 whose only
// control characters are tabs and LFs (for formats that quote by rules of
// their own).
std::string PlainText(std::string_view strText);

}  // namespace fleet
