#include "cli/fleet_report.h"

#include <cstdio>

#include "console/console_errors.h"

namespace cli {

namespace {

// Position just after `"key":` (spaces allowed around the colon) at the
// object's top level, or npos.
size_t FindValue(const std::string& s, const std::string& strKey) {
  // Inside the outer object the depth is 1, so a key of the same name in a nested object, at depth
  // 2 or more, does not match.
  int nDepth = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '{' || c == '[') {
      ++nDepth;
    } else if (c == '}' || c == ']') {
      --nDepth;
    } else if (c == '"') {
      size_t nStart = i + 1;
      size_t j = nStart;
      while (j < s.size() && s[j] != '"') j += s[j] == '\\' ? 2 : 1;
      if (j >= s.size()) return std::string::npos;
      std::string strName = s.substr(nStart, j - nStart);
      // Go on after the closing quote, so braces inside a string do not change the depth. A string
      // that is a value has no colon after it and is not taken for a key.
      i = j;
      size_t k = j + 1;
      while (k < s.size() && s[k] == ' ') ++k;
      if (k < s.size() && s[k] == ':') {
        ++k;
        while (k < s.size() && s[k] == ' ') ++k;
        if (nDepth == 1 && strName == strKey) return k;
      }
    }
  }
  return std::string::npos;
}

// Three bytes are enough: the caller passes four hex digits, at most 0xFFFF. For 0xE9 the second
// branch gives 0xC3 (0xC0 | 3) and 0xA9 (0x80 | 0x29).
void AppendUtf8(std::string& out, unsigned cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Position just after the JSON value that begins at i (string, number,
// literal, object or array), or npos when it does not end.
size_t ValueEnd(const std::string& s, size_t i) {
  if (i >= s.size()) return std::string::npos;
  if (s[i] == '"') {
    for (size_t j = i + 1; j < s.size(); j += s[j] == '\\' ? 2 : 1)
      if (s[j] == '"') return j + 1;
    return std::string::npos;
  }
  if (s[i] == '{' || s[i] == '[') {
    int nDepth = 0;
    for (size_t j = i; j < s.size(); ++j) {
      if (s[j] == '"') {
        j = ValueEnd(s, j);
        if (j == std::string::npos) return j;
        // ValueEnd gave the position after the string; without this step the loop's ++j would skip
        // one character.
        --j;
      } else if (s[j] == '{' || s[j] == '[') {
        ++nDepth;
      } else if ((s[j] == '}' || s[j] == ']') && --nDepth == 0) {
        return j + 1;
      }
    }
    return std::string::npos;
  }
  size_t j = i;
  while (j < s.size() && s[j] != ',' && s[j] != '}' && s[j] != ']' && s[j] != ' ') ++j;
  return j;
}

}  // namespace

bool JsonFieldIsNull(const std::string& s, const std::string& strKey) {
  size_t i = FindValue(s, strKey);
  // The end check turns down a longer word that merely begins with null.
  return i != std::string::npos && s.compare(i, 4, "null") == 0 && ValueEnd(s, i) == i + 4;
}

std::string WithJsonField(const std::string& s, const std::string& strKey, const std::string& strValueJson) {
  size_t i = FindValue(s, strKey);
  if (i != std::string::npos) {
    size_t nEnd = ValueEnd(s, i);
    if (nEnd != std::string::npos) return s.substr(0, i) + strValueJson + s.substr(nEnd);
  }
  size_t nClose = s.rfind('}');
  if (nClose == std::string::npos) return s;
  // Nothing but spaces and opening braces before the last brace means an empty object, which takes
  // no comma: {} becomes {"k":1}, while {"a":2} becomes {"a":2,"k":1}.
  const bool bEmpty = s.find_first_not_of(" {", s.find('{')) == nClose;
  return s.substr(0, nClose) + (bEmpty ? "\"" : ",\"") + strKey + "\":" + strValueJson + s.substr(nClose);
}

bool IsDoneResult(const std::string& strResult) {
  return strResult == "ok" || strResult == "skipped" || strResult == "verified";
}

bool IsUnreachableReport(const std::string& strJson) {
  if (JsonStringField(strJson, "result").value_or("") != "failed") return false;
  if (JsonStringField(strJson, "phase").value_or("") != "console") return false;
  // A router whose TFTP host setting was read had answered its console.
  if (!JsonFieldIsNull(strJson, "tftp_host_before")) return false;
  switch (JsonIntegerField(strJson, "code").value_or(0)) {
    case ERR_CONSOLE_OPEN:
    case ERR_CONNECTION_REFUSED:
    case ERR_NET_DEVICE:
    case ERR_TELNET_SEND:
    case ERR_TELNET_RECV:
    case ERR_SERVER_CLOSED:
    case ERR_NO_ROUTER_REPLY:
      return true;
    default:
      return false;
  }
}

std::optional<std::string> JsonStringField(const std::string& s, const std::string& strKey) {
  size_t i = FindValue(s, strKey);
  if (i == std::string::npos || i >= s.size() || s[i] != '"') return std::nullopt;
  std::string out;
  for (++i; i < s.size(); ++i) {
    char c = s[i];
    if (c == '"') return out;
    if (c != '\\') {
      out += c;
      continue;
    }
    if (++i >= s.size()) break;
    switch (s[i]) {
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'u': {
        if (i + 4 >= s.size()) return std::nullopt;
        unsigned cp = 0;
        if (sscanf(s.substr(i + 1, 4).c_str(), "%4x", &cp) != 1) return std::nullopt;
        AppendUtf8(out, cp);
        i += 4;
        break;
      }
      // A quote, backslash or slash after the backslash stands for itself.
      default: out += s[i];
    }
  }
  return std::nullopt;
}

std::optional<int64_t> JsonIntegerField(const std::string& s, const std::string& strKey) {
  size_t i = FindValue(s, strKey);
  if (i == std::string::npos) return std::nullopt;
  long long n = 0;
  int nUsed = 0;
  // Reading stops at the first character that is not a digit, so 12.5 gives 12.
  if (sscanf(s.c_str() + i, "%lld%n", &n, &nUsed) != 1 || nUsed == 0) return std::nullopt;
  return static_cast<int64_t>(n);
}

}  // namespace cli
