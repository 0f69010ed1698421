#include "fleet/fleet_file.h"

#include <arpa/inet.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <map>
#include <sstream>

#include "fleet/line_words.h"
#include "fleet/password_rule.h"
#include "platform/bounded_open.h"
#include "platform/byte_order_mark.h"
#include "platform/secret_text.h"

namespace fleet {

namespace {

constexpr const char* SITE_PREFIX = "site=";
constexpr const char* BEHIND_PREFIX = "behind=";

// Where the line's first control byte other than tab stands, or npos.
std::size_t FirstControlByte(const std::string& strLine) {
  for (std::size_t i = 0; i < strLine.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(strLine[i]);
    if (c != '\t' && (c < 0x20 || c == 0x7F)) return i;
  }
  return std::string::npos;
}

bool Refuse(FleetFileError& error, FleetFileFault fault, std::string strWord = {}) {
  error.fault = fault;
  error.strWord = std::move(strWord);
  return false;
}

// The words of a line up to a comment (line_words.h); false with the
// fault when a quote is not closed or a backslash ends the line.
bool Words(const std::string& strLine, std::vector<LineWord>& vecWords, FleetFileError& error) {
  LineWordsError wordsError;
  if (SplitLineWords(strLine, vecWords, wordsError)) return true;
  error.nColumn = wordsError.nColumn;
  return Refuse(error,
                wordsError.fault == LineWordsFault::QuoteNotClosed ? FleetFileFault::QuoteNotClosed
                                                                   : FleetFileFault::BackslashAtEnd,
                wordsError.cQuote != 0 ? std::string(1, wordsError.cQuote) : std::string());
}

// A tag's name must stand unquoted: site="x" is a tag; 'site=x', "site=x"
// and \site=x are passwords (and so for behind=).
bool IsTag(const LineWord& word, const char* pszPrefix) {
  const std::size_t nPrefix = std::string(pszPrefix).size();
  return word.nPlainBytes >= nPrefix && word.strText.rfind(pszPrefix, 0) == 0;
}

bool TakeSite(const std::string& strName, FleetRouter& router, FleetFileError& error) {
  if (!router.strSite.empty()) return Refuse(error, FleetFileFault::TwoSites);
  router.strSite = strName;
  return IsSiteName(router.strSite) || Refuse(error, FleetFileFault::BadSiteName, router.strSite);
}

bool TakeBehind(const std::string& strAddress, FleetRouter& router, FleetFileError& error) {
  if (!router.strBehind.empty()) return Refuse(error, FleetFileFault::TwoFronts);
  router.strBehind = strAddress;
  return FleetAddressNumber(strAddress) || Refuse(error, FleetFileFault::NotAnAddress, strAddress);
}

// The tags may stand anywhere after the address: taken out of the words.
bool TakeTags(std::vector<LineWord>& vecWords, FleetRouter& router, FleetFileError& error) {
  for (size_t i = 1; i < vecWords.size();) {
    const std::string& strWord = vecWords[i].strText;
    bool bTaken = true;
    if (IsTag(vecWords[i], SITE_PREFIX)) bTaken = TakeSite(strWord.substr(std::string(SITE_PREFIX).size()), router, error);
    else if (IsTag(vecWords[i], BEHIND_PREFIX))
      bTaken = TakeBehind(strWord.substr(std::string(BEHIND_PREFIX).size()), router, error);
    else {
      ++i;
      continue;
    }
    if (!bTaken) return false;
    vecWords.erase(vecWords.begin() + static_cast<std::ptrdiff_t>(i));
  }
  return true;
}

// The words after the address are the passwords, in their order.
bool TakePasswords(const std::vector<LineWord>& vecWords, FleetRouter& router, FleetFileError& error) {
  if (vecWords.size() > 3) return Refuse(error, FleetFileFault::TooManyWords);
  if (vecWords.size() < 2) return true;
  router.bOwnPasswords = true;
  router.strLogin = vecWords[1].strText;
  if (vecWords.size() == 3) router.strAdmin = vecWords[2].strText;
  for (size_t i = 1; i < vecWords.size(); ++i) {
    const PasswordProblem problem = CheckPassword(vecWords[i].strText);
    if (problem == PasswordProblem::None) continue;
    error.bAdmin = i == 2;
    // A NUL never gets this far: the line's control bytes are refused first.
    return Refuse(error, problem == PasswordProblem::TooLong ? FleetFileFault::PasswordTooLong
                                                             : FleetFileFault::PasswordNotSjis);
  }
  return true;
}

// The words hold passwords: overwritten before they go.
void WipeWords(std::vector<LineWord>& vecWords) {
  for (LineWord& word : vecWords) platform::WipeSecret(word.strText);
}

// A line's words: false with the fault; a router, or none for no words.
bool ParseWords(std::vector<LineWord>& vecWords, std::map<std::uint32_t, int>& mapSeen,
                std::optional<FleetRouter>& router, FleetFileError& error) {
  if (vecWords.empty()) return true;
  FleetRouter& r = router.emplace();
  r.nLine = error.nLine;
  r.strAddress = vecWords[0].strText;
  std::optional<std::uint32_t> nAddress = FleetAddressNumber(r.strAddress);
  if (!nAddress) return Refuse(error, FleetFileFault::NotAnAddress, r.strAddress);
  if (!TakeTags(vecWords, r, error)) return false;
  if (auto [it, bNew] = mapSeen.emplace(*nAddress, error.nLine); !bNew) {
    error.nFirstLine = it->second;
    return Refuse(error, FleetFileFault::ListedTwice, r.strAddress);
  }
  return TakePasswords(vecWords, r, error);
}

// One line: false with its fault; a router, or none for a blank line.
bool ParseLine(const std::string& strLine, std::map<std::uint32_t, int>& mapSeen, std::optional<FleetRouter>& router,
               FleetFileError& error) {
  // A NUL or an escape sequence has no place in a list of addresses: it
  // would hide one router behind two spellings, or reach the terminal.
  // The byte and where it stands, never the line: it may hold passwords.
  if (std::size_t nAt = FirstControlByte(strLine); nAt != std::string::npos) {
    error.nColumn = nAt + 1;
    return Refuse(error, FleetFileFault::ControlByte, strLine.substr(nAt, 1));
  }
  std::vector<LineWord> vecWords;
  if (!Words(strLine, vecWords, error)) return false;
  const bool bParsed = ParseWords(vecWords, mapSeen, router, error);
  WipeWords(vecWords);
  return bParsed;
}

// Every behind= names a router of the file, and no router is behind itself,
// however far round: else the line of the first router on the loop.
bool CheckFronts(const std::vector<FleetRouter>& vecRouters, FleetFileError& error) {
  std::map<std::uint32_t, size_t> mapIndex;
  for (size_t i = 0; i < vecRouters.size(); ++i) mapIndex[*FleetAddressNumber(vecRouters[i].strAddress)] = i;
  std::vector<std::optional<size_t>> vecFront(vecRouters.size());
  for (size_t i = 0; i < vecRouters.size(); ++i) {
    if (vecRouters[i].strBehind.empty()) continue;
    auto it = mapIndex.find(*FleetAddressNumber(vecRouters[i].strBehind));
    error.nLine = vecRouters[i].nLine;
    if (it == mapIndex.end()) return Refuse(error, FleetFileFault::UnknownFront, vecRouters[i].strBehind);
    vecFront[i] = it->second;
  }
  // Each router has one front at most: walking from each, a router met
  // twice on one walk lies on a loop.
  std::vector<size_t> vecWalk(vecRouters.size(), SIZE_MAX);
  for (size_t i = 0; i < vecRouters.size(); ++i) {
    size_t n = i;
    while (vecWalk[n] == SIZE_MAX && vecFront[n]) {
      vecWalk[n] = i;
      n = *vecFront[n];
    }
    if (vecWalk[n] != i) continue;
    size_t nFirst = n;
    for (size_t m = *vecFront[n]; m != n; m = *vecFront[m]) nFirst = std::min(nFirst, m);
    error.nLine = vecRouters[nFirst].nLine;
    return Refuse(error, FleetFileFault::FrontLoop, vecRouters[nFirst].strBehind);
  }
  return true;
}

// The file's text, read as platform/bounded_open.h reads a file a user
// names.
bool ReadText(int nFd, const struct stat& info, platform::CSignalPipe& signals, std::string& strText,
              FleetFileError& error) {
  const platform::ReadOutcome read =
      platform::ReadToEnd(nFd, info, signals, MAX_LIST_MIB << 20, platform::PIPE_READ_LIMIT_MS, strText);
  switch (read.end) {
    case platform::ReadEnd::Whole: return true;
    case platform::ReadEnd::TooLarge: return Refuse(error, FleetFileFault::TooLarge);
    case platform::ReadEnd::TimedOut: return Refuse(error, FleetFileFault::TimedOut);
    case platform::ReadEnd::Interrupted: error.nSignal = read.nSignal; return Refuse(error, FleetFileFault::Interrupted);
    case platform::ReadEnd::Failed: break;
  }
  error.nErrno = read.nErrno;
  return Refuse(error, FleetFileFault::CannotRead);
}

}  // namespace

std::optional<std::uint32_t> FleetAddressNumber(const std::string& strAddress) {
  in_addr addr{};
  if (strAddress.find('\0') != std::string::npos || inet_pton(AF_INET, strAddress.c_str(), &addr) != 1)
    return std::nullopt;
  return ntohl(addr.s_addr);
}

bool IsSiteName(const std::string& strName) {
  if (strName.empty() || strName.size() > MAX_SITE_NAME) return false;
  for (char c : strName) {
    const bool bAllowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                          c == '_' || c == '-';
    if (!bAllowed) return false;
  }
  return true;
}

bool ParseFleetText(const std::string& strText, FleetFile& fleet, FleetFileError& error) {
  fleet = FleetFile{};
  error = FleetFileError{};
  std::map<std::uint32_t, int> mapSeen;  // address -> the line that names it
  std::istringstream in(std::string(platform::WithoutByteOrderMark(strText)));
  std::string strLine;
  while (std::getline(in, strLine)) {
    ++error.nLine;
    if (!strLine.empty() && strLine.back() == '\r') strLine.pop_back();
    std::optional<FleetRouter> router;
    if (!ParseLine(strLine, mapSeen, router, error)) return false;
    if (router) fleet.vecRouters.push_back(std::move(*router));
  }
  error.nLine = 0;
  if (fleet.vecRouters.empty()) return Refuse(error, FleetFileFault::NoAddress);
  if (!CheckFronts(fleet.vecRouters, error)) return false;
  fleet.bAllPasswords = true;
  for (const FleetRouter& r : fleet.vecRouters) {
    fleet.bAnyPasswords = fleet.bAnyPasswords || r.bOwnPasswords;
    fleet.bAllPasswords = fleet.bAllPasswords && r.bOwnPasswords;
  }
  return true;
}

bool ReadFleetFile(const std::string& strPath, platform::CSignalPipe& signals, FleetFile& fleet,
                   FleetFileError& error) {
  error = FleetFileError{};
  int fd = -1;
  struct stat st {};
  if (const int nErrno = platform::OpenToRead(strPath, fd, st); nErrno != 0) {
    error.nErrno = nErrno;
    return Refuse(error, FleetFileFault::CannotOpen);
  }
  const bool bRead = ReadFleetInput(fd, signals, fleet, error);
  close(fd);
  return bRead;
}

bool ReadFleetInput(int nFd, platform::CSignalPipe& signals, FleetFile& fleet, FleetFileError& error) {
  error = FleetFileError{};
  struct stat st {};
  if (fstat(nFd, &st) != 0) {
    error.nErrno = errno;
    return Refuse(error, FleetFileFault::CannotRead);
  }
  std::string strText;
  // A pipe (/dev/fd/N, a shell's <(...), standard input) hands the list
  // over without a file on the disk; anything else but a regular file is
  // refused.
  bool bRead = S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode) ? ReadText(nFd, st, signals, strText, error)
                                                           : Refuse(error, FleetFileFault::NotRegular);
  bRead = bRead && ParseFleetText(strText, fleet, error);
  platform::WipeSecret(strText);
  if (!bRead) return false;
  if (fleet.bAnyPasswords && (st.st_mode & 077) != 0) {
    error.nMode = static_cast<unsigned>(st.st_mode & 07777);
    return Refuse(error, FleetFileFault::TooOpen);
  }
  return true;
}

}  // namespace fleet
