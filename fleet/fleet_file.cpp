#include "fleet/fleet_file.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <map>
#include <sstream>

#include "fleet/password_rule.h"

namespace fleet {

namespace {

constexpr const char* SITE_PREFIX = "site=";
constexpr const char* BEHIND_PREFIX = "behind=";

// The words of a line up to a comment: a "#" that begins a word starts it.
std::vector<std::string> Words(const std::string& strLine) {
  std::vector<std::string> vecWords;
  std::istringstream in(strLine);
  std::string strWord;
  while (in >> strWord) {
    if (strWord[0] == '#') break;
    vecWords.push_back(strWord);
  }
  return vecWords;
}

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
bool TakeTags(std::vector<std::string>& vecWords, FleetRouter& router, FleetFileError& error) {
  for (size_t i = 1; i < vecWords.size();) {
    const std::string& strWord = vecWords[i];
    bool bTaken = true;
    if (strWord.rfind(SITE_PREFIX, 0) == 0) bTaken = TakeSite(strWord.substr(std::string(SITE_PREFIX).size()), router, error);
    else if (strWord.rfind(BEHIND_PREFIX, 0) == 0)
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

// The words after the address are the passwords, in their order.
bool TakePasswords(const std::vector<std::string>& vecWords, FleetRouter& router, FleetFileError& error) {
  if (vecWords.size() > 3) return Refuse(error, FleetFileFault::TooManyWords);
  if (vecWords.size() < 2) return true;
  router.bOwnPasswords = true;
  router.strLogin = vecWords[1];
  if (vecWords.size() == 3) router.strAdmin = vecWords[2];
  for (size_t i = 1; i < vecWords.size(); ++i) {
    const PasswordProblem problem = CheckPassword(vecWords[i]);
    if (problem == PasswordProblem::None) continue;
    error.bAdmin = i == 2;
    return Refuse(error, problem == PasswordProblem::NotSjis ? FleetFileFault::PasswordNotSjis
                                                             : FleetFileFault::PasswordTooLong);
  }
  return true;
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
  std::vector<std::string> vecWords = Words(strLine);
  if (vecWords.empty()) return true;
  FleetRouter& r = router.emplace();
  r.nLine = error.nLine;
  r.strAddress = vecWords[0];
  std::optional<std::uint32_t> nAddress = FleetAddressNumber(r.strAddress);
  if (!nAddress) return Refuse(error, FleetFileFault::NotAnAddress, r.strAddress);
  if (!TakeTags(vecWords, r, error)) return false;
  if (auto [it, bNew] = mapSeen.emplace(*nAddress, error.nLine); !bNew) {
    error.nFirstLine = it->second;
    return Refuse(error, FleetFileFault::ListedTwice, r.strAddress);
  }
  return TakePasswords(vecWords, r, error);
}

bool ReadWhole(int fd, std::string& strText, FleetFileError& error) {
  char buf[4096];
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error.nErrno = errno;
      return Refuse(error, FleetFileFault::CannotRead);
    }
    strText.append(buf, static_cast<size_t>(n));
    if (strText.size() > (MAX_LIST_MIB << 20)) return Refuse(error, FleetFileFault::TooLarge);
  }
  return true;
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
  std::istringstream in(strText);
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

bool ReadFleetFile(const std::string& strPath, FleetFile& fleet, FleetFileError& error) {
  error = FleetFileError{};
  int fd = open(strPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error.nErrno = errno;
    return Refuse(error, FleetFileFault::CannotOpen);
  }
  struct stat st {};
  std::string strText;
  // A pipe (/dev/fd/N, a shell's <(...)) hands the list over without a
  // file on the disk; anything else but a regular file is refused.
  bool bRead = fstat(fd, &st) == 0;
  if (!bRead) error.nErrno = errno;
  if (bRead && !S_ISREG(st.st_mode) && !S_ISFIFO(st.st_mode)) bRead = Refuse(error, FleetFileFault::NotRegular);
  else if (bRead) bRead = ReadWhole(fd, strText, error);
  else Refuse(error, FleetFileFault::CannotRead);
  close(fd);
  if (!bRead || !ParseFleetText(strText, fleet, error)) return false;
  if (fleet.bAnyPasswords && (st.st_mode & 077) != 0) {
    error.nMode = static_cast<unsigned>(st.st_mode & 07777);
    return Refuse(error, FleetFileFault::TooOpen);
  }
  return true;
}

}  // namespace fleet
