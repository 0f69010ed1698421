#include "fleet/fleet_file.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <map>
#include <sstream>

#include "fleet/password_rule.h"
#include "platform/bounded_read.h"

namespace fleet {

namespace {

constexpr const char* SITE_PREFIX = "site=";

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

// The site tag may stand anywhere after the address: taken out of the words.
bool TakeSite(std::vector<std::string>& vecWords, FleetRouter& router, FleetFileError& error) {
  for (size_t i = 1; i < vecWords.size();) {
    if (vecWords[i].rfind(SITE_PREFIX, 0) != 0) {
      ++i;
      continue;
    }
    if (!router.strSite.empty()) return Refuse(error, FleetFileFault::TwoSites);
    router.strSite = vecWords[i].substr(std::string(SITE_PREFIX).size());
    if (!IsSiteName(router.strSite)) return Refuse(error, FleetFileFault::BadSiteName, router.strSite);
    vecWords.erase(vecWords.begin() + static_cast<std::ptrdiff_t>(i));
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
  if (!TakeSite(vecWords, r, error)) return false;
  if (auto [it, bNew] = mapSeen.emplace(*nAddress, error.nLine); !bNew) {
    error.nFirstLine = it->second;
    return Refuse(error, FleetFileFault::ListedTwice, r.strAddress);
  }
  return TakePasswords(vecWords, r, error);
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
  fleet.bAllPasswords = true;
  for (const FleetRouter& r : fleet.vecRouters) {
    fleet.bAnyPasswords = fleet.bAnyPasswords || r.bOwnPasswords;
    fleet.bAllPasswords = fleet.bAllPasswords && r.bOwnPasswords;
  }
  return true;
}

bool ReadFleetFile(const std::string& strPath, FleetFile& fleet, FleetFileError& error, int nStopFd) {
  error = FleetFileError{};
  int fd = open(strPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error.nErrno = errno;
    return Refuse(error, FleetFileFault::CannotOpen);
  }
  const bool bRead = ReadFleetInput(fd, nStopFd, fleet, error);
  close(fd);
  return bRead;
}

bool ReadFleetInput(int nFd, int nStopFd, FleetFile& fleet, FleetFileError& error) {
  error = FleetFileError{};
  struct stat st {};
  // A pipe (/dev/fd/N, a shell's <(...), standard input) hands the list
  // over without a file on the disk; anything else but a regular file is
  // refused.
  if (fstat(nFd, &st) != 0) {
    error.nErrno = errno;
    return Refuse(error, FleetFileFault::CannotRead);
  }
  if (!S_ISREG(st.st_mode) && !S_ISFIFO(st.st_mode)) return Refuse(error, FleetFileFault::NotRegular);
  std::string strText;
  switch (platform::ReadToEnd(nFd, MAX_LIST_MIB << 20, nStopFd, strText, error.nErrno)) {
    case platform::ReadEnd::Whole: break;
    case platform::ReadEnd::TooLarge: return Refuse(error, FleetFileFault::TooLarge);
    case platform::ReadEnd::Failed: return Refuse(error, FleetFileFault::CannotRead);
    case platform::ReadEnd::Stopped: return Refuse(error, FleetFileFault::Stopped);
  }
  if (!ParseFleetText(strText, fleet, error)) return false;
  if (fleet.bAnyPasswords && (st.st_mode & 077) != 0) {
    error.nMode = static_cast<unsigned>(st.st_mode & 07777);
    return Refuse(error, FleetFileFault::TooOpen);
  }
  return true;
}

}  // namespace fleet
