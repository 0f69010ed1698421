// A UTF-8 byte-order mark, which some editors put at the start of a text
// file (a router list, a password file): no part of the text.
#pragma once

#include <string_view>

namespace platform {

inline constexpr std::string_view UTF8_BYTE_ORDER_MARK = "\xEF\xBB\xBF";

// The text without a byte-order mark at its start.
inline std::string_view WithoutByteOrderMark(std::string_view strText) {
  return strText.substr(0, UTF8_BYTE_ORDER_MARK.size()) == UTF8_BYTE_ORDER_MARK
             ? strText.substr(UTF8_BYTE_ORDER_MARK.size())
             : strText;
}

}  // namespace platform
