#include "cli/fleet_file.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <sstream>

#include "cli/fleet_texts.h"
#include "cli/password_rules.h"
#include "cli/shown_word.h"

namespace cli {

namespace {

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

constexpr size_t MAX_LIST_MIB = 16;

constexpr const char* SITE_PREFIX = "site=";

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

bool ParseFleetText(const std::string& strText, FleetFile& fleet, std::string& strError) {
  fleet = FleetFile{};
  std::map<std::uint32_t, int> mapSeen;  // address -> the line that names it
  std::istringstream in(strText);
  std::string strLine;
  int nLine = 0;
  while (std::getline(in, strLine)) {
    ++nLine;
    if (!strLine.empty() && strLine.back() == '\r') strLine.pop_back();
    const std::string strWhere = LineText(nLine);
    // A NUL or an escape sequence has no place in a list of addresses: it
    // would hide one router behind two spellings, or reach the terminal.
    // The byte and where it stands, never the line: it may hold passwords.
    if (std::size_t nAt = FirstControlByte(strLine); nAt != std::string::npos) {
      strError = strWhere + ControlByteText(ShownWord(strLine.substr(nAt, 1)), nAt + 1);
      return false;
    }
    std::vector<std::string> vecWords = Words(strLine);
    if (vecWords.empty()) continue;
    FleetRouter router;
    router.nLine = nLine;
    router.strAddress = vecWords[0];
    std::optional<std::uint32_t> nAddress = FleetAddressNumber(router.strAddress);
    if (!nAddress) {
      strError = strWhere + NotAnAddressText(ShownWord(router.strAddress));
      return false;
    }
    // The site tag may stand anywhere after the address; the other words
    // are the passwords, in their order.
    for (size_t i = 1; i < vecWords.size();) {
      if (vecWords[i].rfind(SITE_PREFIX, 0) != 0) {
        ++i;
        continue;
      }
      if (!router.strSite.empty()) {
        strError = strWhere + TEXT_TWO_SITES;
        return false;
      }
      router.strSite = vecWords[i].substr(std::string(SITE_PREFIX).size());
      if (!IsSiteName(router.strSite)) {
        strError = strWhere + BadSiteNameText(ShownWord(router.strSite), MAX_SITE_NAME);
        return false;
      }
      vecWords.erase(vecWords.begin() + static_cast<std::ptrdiff_t>(i));
    }
    if (auto [it, bNew] = mapSeen.emplace(*nAddress, nLine); !bNew) {
      strError = strWhere + ListedTwiceText(router.strAddress, it->second);
      return false;
    }
    if (vecWords.size() > 3) {
      strError = strWhere + TEXT_TOO_MANY_WORDS;
      return false;
    }
    if (vecWords.size() >= 2) {
      router.bOwnPasswords = true;
      router.strLogin = vecWords[1];
      if (vecWords.size() == 3) router.strAdmin = vecWords[2];
      for (size_t i = 1; i < vecWords.size(); ++i) {
        if (std::string strWhy = PasswordFault(vecWords[i], i == 2); !strWhy.empty()) {
          strError = strWhere + strWhy;
          return false;
        }
      }
    }
    fleet.vecRouters.push_back(std::move(router));
  }
  if (fleet.vecRouters.empty()) {
    strError = TEXT_NO_ADDRESS;
    return false;
  }
  fleet.bAnyPasswords = false;
  fleet.bAllPasswords = true;
  for (const FleetRouter& r : fleet.vecRouters) {
    fleet.bAnyPasswords = fleet.bAnyPasswords || r.bOwnPasswords;
    fleet.bAllPasswords = fleet.bAllPasswords && r.bOwnPasswords;
  }
  return true;
}

bool ReadFleetFile(const std::string& strPath, FleetFile& fleet, std::string& strError) {
  int fd = open(strPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    strError = CannotOpenListText(strPath, strerror(errno));
    return false;
  }
  struct stat st {};
  std::string strText;
  bool bOk = fstat(fd, &st) == 0;
  // A pipe (/dev/fd/N, a shell's <(...)) hands the list over without a
  // file on the disk; anything else but a regular file is refused.
  if (bOk && !S_ISREG(st.st_mode) && !S_ISFIFO(st.st_mode)) {
    close(fd);
    strError = NotRegularListText(strPath);
    return false;
  }
  char buf[4096];
  for (ssize_t n; bOk && (n = read(fd, buf, sizeof buf)) != 0;) {
    if (n < 0) {
      if (errno == EINTR) continue;
      bOk = false;
      break;
    }
    strText.append(buf, static_cast<size_t>(n));
    if (strText.size() > (MAX_LIST_MIB << 20)) {
      close(fd);
      strError = ListTooLargeText(strPath, MAX_LIST_MIB);
      return false;
    }
  }
  int nSavedErrno = errno;
  close(fd);
  if (!bOk) {
    strError = CannotReadListText(strPath, strerror(nSavedErrno));
    return false;
  }
  if (!ParseFleetText(strText, fleet, strError)) {
    strError = strPath + ": " + strError;
    return false;
  }
  if (fleet.bAnyPasswords && (st.st_mode & 077) != 0) {
    char szMode[8];
    snprintf(szMode, sizeof szMode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    strError = ListTooOpenText(strPath, szMode);
    return false;
  }
  return true;
}

}  // namespace cli
