#include "cli/fleet_file.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <sstream>

namespace fleet {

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

bool IsDottedQuad(const std::string& strAddress) {
  in_addr addr{};
  return inet_pton(AF_INET, strAddress.c_str(), &addr) == 1;
}

}  // namespace

bool ParseFleetText(const std::string& strText, FleetFile& fleet, std::string& strError) {
  fleet = FleetFile{};
  std::set<std::string> setSeen;
  std::istringstream in(strText);
  std::string strLine;
  int nLine = 0;
  while (std::getline(in, strLine)) {
    ++nLine;
    if (!strLine.empty() && strLine.back() == '\r') strLine.pop_back();
    std::vector<std::string> vecWords = Words(strLine);
    if (vecWords.empty()) continue;
    const std::string strWhere = "line " + std::to_string(nLine) + ": ";
    FleetRouter router;
    router.nLine = nLine;
    router.strAddress = vecWords[0];
    if (!IsDottedQuad(router.strAddress)) {
      strError = strWhere + "\"" + router.strAddress + "\" is not an IPv4 address (like 192.168.0.1)";
      return false;
    }
    if (!setSeen.insert(router.strAddress).second) {
      strError = strWhere + "router " + router.strAddress + " is listed twice";
      return false;
    }
    if (vecWords.size() > 3) {
      strError = strWhere + "more than an address and two passwords";
      return false;
    }
    if (vecWords.size() >= 2) {
      router.bOwnPasswords = true;
      router.strLogin = vecWords[1];
      if (vecWords.size() == 3) router.strAdmin = vecWords[2];
      for (size_t i = 1; i < vecWords.size(); ++i) {
        if (vecWords[i].size() > kMaxPasswordBytes) {
          strError = strWhere + (i == 1 ? "the login" : "the administrator") + " password is longer than " +
                     std::to_string(kMaxPasswordBytes) + " bytes";
          return false;
        }
      }
    }
    fleet.vecRouters.push_back(std::move(router));
  }
  if (fleet.vecRouters.empty()) {
    strError = "no router address in the file";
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
    strError = "cannot open the router list " + strPath + ": " + strerror(errno);
    return false;
  }
  struct stat st {};
  std::string strText;
  bool bOk = fstat(fd, &st) == 0;
  if (bOk && !S_ISREG(st.st_mode)) {
    close(fd);
    strError = "the router list " + strPath + " is not a regular file";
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
    if (strText.size() > (16u << 20)) {
      close(fd);
      strError = "the router list " + strPath + " is larger than 16 MiB";
      return false;
    }
  }
  int nSavedErrno = errno;
  close(fd);
  if (!bOk) {
    strError = "cannot read the router list " + strPath + ": " + strerror(nSavedErrno);
    return false;
  }
  if (!ParseFleetText(strText, fleet, strError)) {
    strError = strPath + ": " + strError;
    return false;
  }
  if (fleet.bAnyPasswords && (st.st_mode & 077) != 0) {
    char szMode[8];
    snprintf(szMode, sizeof szMode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    strError = "permissions " + std::string(szMode) + " for the router list " + strPath +
               " are too open: it holds passwords, so it must be readable by its owner only "
               "(chmod 600 " + strPath + ")";
    return false;
  }
  return true;
}

}  // namespace fleet
