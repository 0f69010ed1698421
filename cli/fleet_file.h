// The fleet file of `zb-firmcast-cli upgrade --routers FILE`: one router
// address a line, optionally followed by that router's login password and
// administrator password, and by a site tag "site=NAME" (for --per-site);
// "#" comments and blank lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace cli {

// A site's name: 1 to 64 letters, digits, '.', '_' or '-'.
inline constexpr size_t MAX_SITE_NAME = 64;
bool IsSiteName(const std::string& strName);

// The address as a number (one router under two spellings gives one
// number); none when the word is no dotted-decimal IPv4 address.
std::optional<std::uint32_t> FleetAddressNumber(const std::string& strAddress);

struct FleetRouter {
  std::string strAddress;      // dotted-decimal IPv4, as written (one spelling per address)
  int nLine = 0;               // line number in the file, for messages
  bool bOwnPasswords = false;  // the line gives this router's passwords
  std::string strLogin;
  std::optional<std::string> strAdmin;  // given on the line
  std::string strSite;                  // "site=NAME" on the line; empty: none
};

struct FleetFile {
  std::vector<FleetRouter> vecRouters;
  bool bAnyPasswords = false;  // some line carries passwords
  bool bAllPasswords = false;  // every line does (no common passwords needed)
};

// Parses the text of a fleet file. Refuses (false, a message naming the
// line, never a password) a line with a control byte (NUL, escape...), a
// malformed address, an address listed twice (compared as numbers), a
// password the router cannot take (password_rules.h), more than three
// words (a site tag not counted), a second site tag or a bad site name
// (SITE_NAME_RULE), and an empty list. A bad word is shown cut short and
// escaped.
bool ParseFleetText(const std::string& strText, FleetFile& fleet, std::string& strError);

// Reads and parses the file: a regular file or a pipe (such as /dev/fd/N
// of a pipe the caller writes the list into, so that it never touches the
// disk). A file that carries passwords must be readable and writable by its
// owner only (mode 0600 or stricter, as a pipe made by pipe(2) is), as ssh
// asks of its key files; otherwise it is refused with its mode in the
// message.
bool ReadFleetFile(const std::string& strPath, FleetFile& fleet, std::string& strError);

}  // namespace cli
