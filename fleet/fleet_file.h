// The fleet file of a rollout (upgrade --routers FILE, check --routers
// FILE): one router address a line, optionally followed by that router's
// login password and administrator password, by a site tag "site=NAME"
// (for the limit per site) and by "behind=ADDRESS", the router of the file
// it sits behind (its way to this PC goes through that one); "#" comments
// and blank lines. A line's words are read as a shell reads them
// (line_words.h): a password may be quoted or escaped, so that it may begin
// with '#', "site=" or "behind=" or hold a blank; a tag is a tag only when
// its "site=" or "behind=" is not quoted. What is wrong with a file is told
// as a fault with its place and word: the words for people are the front
// end's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class CSignalPipe;
}  // namespace platform

namespace fleet {

// A site's name: 1 to 64 letters, digits, '.', '_' or '-'.
inline constexpr size_t MAX_SITE_NAME = 64;
bool IsSiteName(const std::string& strName);

// The largest fleet file read.
inline constexpr size_t MAX_LIST_MIB = 16;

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
  std::string strBehind;                // "behind=ADDRESS" on the line; empty: none
};

struct FleetFile {
  std::vector<FleetRouter> vecRouters;
  bool bAnyPasswords = false;  // some line carries passwords
  bool bAllPasswords = false;  // every line does (no common passwords needed)
};

enum class FleetFileFault {
  None,
  // A line's (nLine):
  ControlByte,      // a NUL, an escape...: strWord the byte, nColumn its place (from 1)
  NotAnAddress,     // strWord the first word
  TwoSites,         // a second site tag
  BadSiteName,      // strWord the name
  ListedTwice,      // strWord the address, nFirstLine where it stood first
  TooManyWords,     // more than the address and two passwords
  PasswordNotSjis,  // bAdmin: the administrator's (never the password itself)
  PasswordTooLong,
  TwoFronts,        // a second behind= tag
  UnknownFront,     // strWord the behind= address, which no line of the file names
  FrontLoop,        // strWord the behind= address of the first router on a loop of them
  QuoteNotClosed,   // strWord the quote, nColumn where it opens
  BackslashAtEnd,   // nColumn where it stands
  // The file's:
  NoAddress,   // no router at all
  CannotOpen,  // nErrno
  NotRegular,  // neither a regular file nor a pipe
  TooLarge,    // past MAX_LIST_MIB
  CannotRead,  // nErrno
  TimedOut,    // a pipe whose writer did not finish in time (platform::PIPE_READ_LIMIT_MS)
  Interrupted, // a signal that stops a run came first: nSignal
  TooOpen,     // it holds passwords and others may read it: nMode
};

struct FleetFileError {
  FleetFileFault fault = FleetFileFault::None;
  int nLine = 0;
  std::size_t nColumn = 0;
  std::string strWord;
  int nFirstLine = 0;
  bool bAdmin = false;
  int nErrno = 0;
  int nSignal = 0;
  unsigned nMode = 0;
};

// Parses the text of a fleet file (a UTF-8 byte-order mark at its start is
// passed over, as are CR LF line ends). Refuses (false, and the fault) a line
// with a control byte (NUL, escape...), a malformed address, an address
// listed twice (compared as numbers), a password the router cannot take
// (password_rule.h), more than three words (the tags not counted), a
// second site tag or a bad site name, a second behind= tag, a behind=
// that names no router of the file or makes a loop (a router behind itself,
// or behind one that is behind it), and an empty list.
bool ParseFleetText(const std::string& strText, FleetFile& fleet, FleetFileError& error);

// Reads and parses the file: a regular file or a pipe (such as /dev/fd/N
// of a pipe the caller writes the list into, so that it never touches the
// disk). A file that carries passwords must be readable and writable by its
// owner only (mode 0600 or stricter, as a pipe made by pipe(2) is), as ssh
// asks of its key files. A pipe is read as platform/bounded_open.h reads
// one: a FIFO is never waited for on its open, its writer has a limited
// time, and a signal that stops a run (from signals) ends the read.
bool ReadFleetFile(const std::string& strPath, platform::CSignalPipe& signals, FleetFile& fleet,
                   FleetFileError& error);
// The same from an open descriptor (standard input, for "--routers -"),
// under the same rules.
bool ReadFleetInput(int nFd, platform::CSignalPipe& signals, FleetFile& fleet, FleetFileError& error);

}  // namespace fleet
