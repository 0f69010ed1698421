#include "cli/fleet_report.h"

#include <cstdio>

namespace cli {

namespace {

// Position just after `"key":` (spaces allowed around the colon) at the
// object's top level, or npos.
size_t FindValue(const std::string& s, const std::string& strKey) {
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

}  // namespace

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
  if (sscanf(s.c_str() + i, "%lld%n", &n, &nUsed) != 1 || nUsed == 0) return std::nullopt;
  return static_cast<int64_t>(n);
}

}  // namespace cli
