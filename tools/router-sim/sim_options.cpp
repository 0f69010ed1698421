/*
 * Turns the command line into a checked list of router settings. ApplyArgs walks the arguments
 * through a table whose setters write straight into one SimOptions, and stops at an option its
 * caller handles itself. ParseSimCommandLine runs it for the settings common to the routers, then
 * once per --router group on a copy of them, and merges the groups with the numbered fleet
 * addresses. Addresses go into the file paths after that merge, and clashing files are looked for
 * last. Failure returns false with strError filled; a help request returns true with bHelp set and
 * skips the remaining checks.
 */
#include "tools/router-sim/sim_options.h"

#include <arpa/inet.h>

#include <charconv>
#include <cstdint>
#include <algorithm>
#include <functional>
#include <set>
#include <tuple>
#include <vector>

namespace routersim {

namespace {

// Takes a plain decimal number only: from_chars accepts no leading space or plus sign, the pointer
// test refuses leftovers as in "12x", and a number too big for 64 bits sets ec. nOut changes only
// on success, so a refused value leaves the caller's setting alone.
bool ParseInt(const std::string& strText, int64_t nMin, int64_t nMax, int64_t& nOut) {
  if (strText.empty()) return false;
  int64_t n = 0;
  auto [ptr, ec] = std::from_chars(strText.data(), strText.data() + strText.size(), n);
  if (ec != std::errc() || ptr != strText.data() + strText.size()) return false;
  if (n < nMin || n > nMax) return false;
  nOut = n;
  return true;
}

// Spaces and colons are dropped wherever they stand, so "00 04:00 01" and "00040001" both give
// four bytes. Empty input succeeds with an empty result, which a caller has to refuse itself.
bool ParseHex(const std::string& strHex, std::string& strOut) {
  std::string strDigits;
  for (char c : strHex)
    if (c != ' ' && c != ':') strDigits += c;
  if (strDigits.size() % 2 != 0) return false;
  strOut.clear();
  for (size_t i = 0; i < strDigits.size(); i += 2) {
    unsigned n = 0;
    auto [ptr, ec] = std::from_chars(strDigits.data() + i, strDigits.data() + i + 2, n, 16);
    // The pointer test catches a pair such as "1g", where from_chars stops after one digit without
    // an error.
    if (ec != std::errc() || ptr != strDigits.data() + i + 2) return false;
    strOut += static_cast<char>(n);
  }
  return true;
}

// "BLOCK:REST" -> block number and the rest.
bool SplitBlock(const std::string& strValue, uint16_t& nBlock, std::string& strRest) {
  // Only the first colon separates, so "3:disk: full" gives block 3 and the text "disk: full", and
  // "3:" gives an empty rest.
  size_t nColon = strValue.find(':');
  if (nColon == std::string::npos) return false;
  int64_t n = 0;
  if (!ParseInt(strValue.substr(0, nColon), 0, 65535, n)) return false;
  nBlock = static_cast<uint16_t>(n);
  strRest = strValue.substr(nColon + 1);
  return true;
}

}  // namespace

// Checks for four decimal parts from 0 to 255 by cutting at each dot. Leading zeros pass within
// the limit of three digits.
bool IsDottedAddress(const std::string& strAddress) {
  int nParts = 0;
  size_t i = 0;
  // The <= gives a trailing dot one more round with an empty part: "127.0.0." reaches i = 8, its
  // own length, and is refused there.
  while (i <= strAddress.size()) {
    size_t nEnd = strAddress.find('.', i);
    if (nEnd == std::string::npos) nEnd = strAddress.size();
    std::string strPart = strAddress.substr(i, nEnd - i);
    int64_t n = 0;
    if (strPart.empty() || strPart.size() > 3 || !ParseInt(strPart, 0, 255, n)) return false;
    ++nParts;
    i = nEnd + 1;
  }
  return nParts == 4;
}

bool IsLoopbackAddress(const std::string& strAddress) {
  in_addr addr{};
  if (!IsDottedAddress(strAddress) || inet_pton(AF_INET, strAddress.c_str(), &addr) != 1) return false;
  return (ntohl(addr.s_addr) >> 24) == 127;
}

const char* SimUsage() {
  return "usage: router-sim [--bind 127.0.0.1] [--telnet-port N] [--tftp-port N] [--no-telnet] [--no-tftp]\n"
         "                  [--store-dir DIR] [--transcript FILE] [--log FILE] [--exit-on-stdin-eof]\n"
         "                  [--max-sessions N] [--state FILE] [console options] [fault options]\n"
         "       router-sim [options for every router] [--fleet N] [--router 127.0.1.X [its options]]...\n"
         "Router down and revisions (per router):\n"
         "  --revision TEXT | --no-revision | --revision-no-space   the greeting's \"Rev. 3.01.07\"\n"
         "  --restart-after-flash MS|never   after the final ACK of an image the router restarts: down MS ms\n"
         "  --revision-after-flash TEXT (default 3.02.15) | --keep-revision-after-flash   revision once back\n"
         "  --down-mode refuse|silent        while down, connections are refused (default) or left unanswered\n"
         "  --offline-for MS                 down for MS ms after the start\n"
         "  --offline-connects N             the first N console connections are reset at once\n"
         "  --refuse \"COMMAND LINE\"         that command gets the error text (e.g. \"tftp host none\")\n"
         "  --trickle --write-gap-ms N       all output one byte every N ms\n"
         "  --state FILE                     the router's TFTP host, revision, console and flash count\n"
         "See tools/router-sim/README.md for every option.\n";
}

namespace {

// Applies options from vecArgs[nBegin] on to o. Stops at the end, or at an
// option named in setStops (nStop tells where); every option name met goes
// to setSeen.
bool ApplyArgs(const std::vector<std::string>& vecArgs, size_t nBegin, SimOptions& o, std::string& strError,
               bool& bHelp, const std::set<std::string>& setStops, size_t& nStop, std::set<std::string>& setSeen) {
  bHelp = false;
  using Setter = std::function<bool(const std::string&)>;
  // bTakesValue decides whether the argument after the name is consumed; set returns false for a
  // value it does not accept.
  struct OptionDef {
    bool bTakesValue;
    Setter set;
  };
  // The setter keeps a reference to the field in o, not a copy, so it works only while o lives.
  // The cast narrows without a check, so the given range has to fit the type of the field.
  auto intOpt = [](auto& target, int64_t nMin, int64_t nMax) {
    return OptionDef{true, [&target, nMin, nMax](const std::string& v) {
                       int64_t n = 0;
                       if (!ParseInt(v, nMin, nMax, n)) return false;
                       target = static_cast<std::remove_reference_t<decltype(target)>>(n);
                       return true;
                     }};
  };
  auto textOpt = [](std::string& target) {
    return OptionDef{true, [&target](const std::string& v) {
                       target = v;
                       return true;
                     }};
  };
  // The value to store is fixed when the table is built. Two flags can therefore share a field, as
  // --tftp-oack and --no-tftp-oack do, and the later one on the command line wins.
  auto flagOpt = [](bool& target, bool bValue) {
    return OptionDef{false, [&target, bValue](const std::string&) {
                       target = bValue;
                       return true;
                     }};
  };

  // Built anew in each call, because the setters are bound to the o of that call.
  std::map<std::string, OptionDef> mapDefs = {
      {"--bind", textOpt(o.strBind)},
      {"--telnet-port", intOpt(o.nTelnetPort, 0, 65535)},
      {"--tftp-port", intOpt(o.nTftpPort, 0, 65535)},
      {"--no-telnet", flagOpt(o.bTelnet, false)},
      {"--no-tftp", flagOpt(o.bTftp, false)},
      {"--store-dir", textOpt(o.strStoreDir)},
      {"--transcript", textOpt(o.strTranscript)},
      {"--log", textOpt(o.strLog)},
      {"--state", textOpt(o.strStateFile)},
      {"--exit-on-stdin-eof", flagOpt(o.bExitOnStdinEof, true)},
      {"--max-sessions", intOpt(o.nMaxSessions, 0, 1000000)},
      {"--login-password", textOpt(o.strLoginPassword)},
      {"--admin-password", textOpt(o.strAdminPassword)},
      {"--no-login-prompt", flagOpt(o.bLoginPrompt, false)},
      {"--model", textOpt(o.strModel)},
      {"--revision", textOpt(o.strRevision)},
      {"--no-revision", flagOpt(o.bShowRevision, false)},
      {"--revision-no-space", flagOpt(o.bRevisionSpace, false)},
      {"--restart-after-flash", OptionDef{true,
                                          [&o](const std::string& v) {
                                            // The word is tested first, since ParseInt would
                                            // refuse it. A number goes straight into the field,
                                            // which keeps its old value if the text is bad.
                                            if (v == "never") {
                                              o.nRestartAfterFlashMs = kNever;
                                              return true;
                                            }
                                            return ParseInt(v, 0, 3600000, o.nRestartAfterFlashMs);
                                          }}},
      {"--revision-after-flash", OptionDef{true,
                                           [&o](const std::string& v) {
                                             if (v.empty()) return false;
                                             o.strRevisionAfterFlash = v;
                                             return true;
                                           }}},
      {"--keep-revision-after-flash", flagOpt(o.bKeepRevisionAfterFlash, true)},
      {"--down-mode", OptionDef{true,
                                [&o](const std::string& v) {
                                  if (v != "refuse" && v != "silent") return false;
                                  o.bDownRefuses = v == "refuse";
                                  return true;
                                }}},
      {"--offline-connects", intOpt(o.nOfflineConnects, 0, 1000000)},
      {"--offline-for", intOpt(o.nOfflineForMs, 0, 3600000)},
      {"--prompt", textOpt(o.strPrompt)},
      {"--lang", OptionDef{true,
                           [&o](const std::string& v) {
                             if (v == "english") o.language = ConsoleLanguage::ENGLISH;
                             else if (v == "sjis") o.language = ConsoleLanguage::SJIS;
                             else if (v == "euc") o.language = ConsoleLanguage::EUC;
                             else return false;
                             return true;
                           }}},
      {"--admin-busy", flagOpt(o.bAdminBusy, true)},
      {"--refuse", OptionDef{true,
                             [&o](const std::string& v) {
                               if (v.empty()) return false;
                               // Appends, so the option can be repeated, and a --router group adds
                               // to the common refusals it was copied with.
                               o.vecRefused.push_back(v);
                               return true;
                             }}},
      {"--tftp-host", OptionDef{true,
                                [&o](const std::string& v) {
                                  // The same three forms that the console's "tftp host" command
                                  // accepts.
                                  if (v != "none" && v != "any" && !IsDottedAddress(v)) return false;
                                  o.strTftpHost = v;
                                  return true;
                                }}},
      {"--login-attempts", intOpt(o.nLoginAttempts, 1, 1000)},
      {"--page-lines", intOpt(o.nPageLines, 0, 100000)},
      {"--no-naws", flagOpt(o.bNaws, false)},
      {"--console-silent", flagOpt(o.bConsoleSilent, true)},
      {"--close-after", intOpt(o.nCloseAfter, 0, INT64_MAX)},
      {"--reset-after", intOpt(o.nResetAfter, 0, INT64_MAX)},
      {"--split-telnet", flagOpt(o.bSplitTelnet, true)},
      {"--trickle", flagOpt(o.bTrickle, true)},
      {"--write-gap-ms", intOpt(o.nWriteGapMs, 0, 10000)},
      {"--silent-after-login", flagOpt(o.bSilentAfterLogin, true)},
      {"--reply-size", intOpt(o.nReplySize, 0, 1000000)},
      {"--garbage", OptionDef{true,
                              [&o](const std::string& v) {
                                static const std::set<std::string> setKnown = {
                                    "iac-flood", "endless-sb", "nul-flood", "bad-sjis", "long-line"};
                                // A misspelt name is an error here; otherwise it would sit in the
                                // set and quietly have no effect.
                                if (!setKnown.count(v)) return false;
                                o.setGarbage.insert(v);
                                return true;
                              }}},
      {"--tftp-host-word-size", intOpt(o.nTftpHostWordSize, 0, 10000000)},
      {"--tftp-oack", flagOpt(o.bTftpOack, true)},
      {"--no-tftp-oack", flagOpt(o.bTftpOack, false)},
      {"--tftp-drop-ack", OptionDef{true,
                                    [&o](const std::string& v) {
                                      uint16_t nBlock = 0;
                                      std::string strRest;
                                      int64_t nTimes = 0;
                                      if (!SplitBlock(v, nBlock, strRest) || !ParseInt(strRest, 0, 1000000, nTimes))
                                        return false;
                                      // "3:2" stores 2 for block 3. Giving the same block again
                                      // replaces the count, while different blocks add up.
                                      o.mapDropAck[nBlock] = static_cast<int>(nTimes);
                                      return true;
                                    }}},
      {"--tftp-delay-final-ack", intOpt(o.nDelayFinalAckMs, 0, 3600000)},
      {"--tftp-error-at", OptionDef{true,
                                    [&o](const std::string& v) {
                                      uint16_t nBlock = 0;
                                      std::string strText;
                                      if (!SplitBlock(v, nBlock, strText) || strText.size() > 500) return false;
                                      o.mapErrorAt[nBlock] = strText;
                                      return true;
                                    }}},
      {"--tftp-duplicate-acks", flagOpt(o.bDuplicateAcks, true)},
      {"--tftp-reply-from-port", intOpt(o.nReplyFromPort, 0, 65535)},
      {"--tftp-reply-from-addr", OptionDef{true,
                                           [&o](const std::string& v) {
                                             // Held to the same loopback rule as the bind address.
                                             if (!IsLoopbackAddress(v)) return false;
                                             o.strReplyFromAddr = v;
                                             return true;
                                           }}},
      {"--tftp-silent", flagOpt(o.bTftpSilent, true)},
      {"--tftp-raw-reply", OptionDef{true,
                                     [&o](const std::string& v) {
                                       std::string strBytes;
                                       // An IPv4 UDP datagram carries at most 65507 bytes, so the
                                       // limit keeps a reply within one datagram. Repeated options
                                       // queue their replies in the order given.
                                       if (!ParseHex(v, strBytes) || strBytes.empty() || strBytes.size() > 65000)
                                         return false;
                                       o.vecRawReplies.push_back(strBytes);
                                       return true;
                                     }}},
      {"--tftp-retransmit-ms", intOpt(o.nRetransmitMs, 1, 600000)},
      {"--tftp-max-retransmits", intOpt(o.nMaxRetransmits, 0, 1000)},
      {"--tftp-max-size", intOpt(o.nMaxFileSize, 0, INT64_MAX)},
  };

  // Preset to the end, so a caller that gets back the argument count knows nothing is left. nBegin
  // is a copy, which lets callers pass one variable for both.
  nStop = vecArgs.size();
  for (size_t i = nBegin; i < vecArgs.size(); ++i) {
    std::string strArg = vecArgs[i];
    if (strArg == "--help" || strArg == "-h") {
      // Help ends the walk at once: an error in an earlier argument is still reported, but later
      // arguments are not looked at.
      bHelp = true;
      return true;
    }
    std::string strName = strArg;
    std::string strValue;
    bool bInlineValue = false;
    // Only the first '=' splits, and only behind "--", so "--prompt=a=b" sets the prompt to "a=b".
    size_t nEq = strArg.find('=');
    if (strArg.rfind("--", 0) == 0 && nEq != std::string::npos) {
      strName = strArg.substr(0, nEq);
      strValue = strArg.substr(nEq + 1);
      bInlineValue = true;
    }
    if (setStops.count(strName)) {
      // nStop points at the option itself, with its value still unread, and the name does not go
      // into setSeen. Reading both is left to the caller.
      nStop = i;
      return true;
    }
    setSeen.insert(strName);
    auto it = mapDefs.find(strName);
    if (it == mapDefs.end()) {
      strError = "unknown option " + strName;
      return false;
    }
    if (it->second.bTakesValue) {
      if (!bInlineValue) {
        if (i + 1 >= vecArgs.size()) {
          strError = "option " + strName + " needs a value";
          return false;
        }
        // The next argument is taken whatever it looks like: "--prompt --help" sets the prompt to
        // "--help". Moving i keeps it from being read again as an option.
        strValue = vecArgs[++i];
      }
    } else if (bInlineValue) {
      // Refused because a flag ignores its text: "--no-telnet=false" would otherwise still switch
      // TELNET off.
      strError = "option " + strName + " takes no value";
      return false;
    }
    if (!it->second.set(strValue)) {
      strError = "bad value for " + strName + ": " + strValue;
      return false;
    }
  }
  return true;
}

bool CheckRouter(const SimOptions& o, std::string& strError) {
  // --bind stores any text, so this is where a single router's address is held to loopback.
  if (!IsLoopbackAddress(o.strBind)) {
    strError = "refusing to bind " + o.strBind + ": only addresses in 127.0.0.0/8 are allowed";
    return false;
  }
  if (!o.bTelnet && !o.bTftp) {
    strError = "both servers are disabled";
    return false;
  }
  return true;
}

void ReplaceAll(std::string& strText, const std::string& strFrom, const std::string& strTo) {
  // The search resumes behind the inserted text, so a replacement containing strFrom cannot loop.
  // strFrom must not be empty, as an empty string is found at each position.
  for (size_t n = strText.find(strFrom); n != std::string::npos; n = strText.find(strFrom, n + strTo.size()))
    strText.replace(n, strFrom.size(), strTo);
}

// A router of a fleet: its address, and its files kept apart from the others'.
void PlaceFleetRouter(SimOptions& o, const std::string& strAddress) {
  o.strBind = strAddress;
  if (o.strStoreDir.find(kAddressPlaceholder) == std::string::npos) o.strStoreDir += "/" + std::string(kAddressPlaceholder);
  ReplaceAll(o.strStoreDir, kAddressPlaceholder, strAddress);
  ReplaceAll(o.strTranscript, kAddressPlaceholder, strAddress);
  ReplaceAll(o.strLog, kAddressPlaceholder, strAddress);
  ReplaceAll(o.strStateFile, kAddressPlaceholder, strAddress);
}

}  // namespace

// Reads the options of a single router. With no stop names, --fleet and --router count as unknown
// options here.
bool ParseSimOptions(int argc, const char* const* argv, SimOptions& o, std::string& strError, bool& bHelp) {
  // With argc at 0 there is no program name to skip, and starting at argv + 1 would pass the end.
  std::vector<std::string> vecArgs(argv + (argc > 0 ? 1 : 0), argv + argc);
  size_t nStop = 0;
  std::set<std::string> setSeen;
  if (!ApplyArgs(vecArgs, 0, o, strError, bHelp, {}, nStop, setSeen)) return false;
  return bHelp || CheckRouter(o, strError);
}

bool ParseSimCommandLine(int argc, const char* const* argv, SimCommandLine& cmd, std::string& strError,
                         bool& bHelp) {
  // Works in three steps: common options, then the --router groups, then the merge into
  // cmd.vecRouters. A failure can leave cmd partly filled, so it is meaningful only after a true
  // result with bHelp false.
  std::vector<std::string> vecArgs(argv + (argc > 0 ? 1 : 0), argv + argc);
  cmd = SimCommandLine{};
  SimOptions common;
  std::set<std::string> setCommonSeen;
  const std::set<std::string> setStops = {"--fleet", "--router"};
  int nFleet = 0;
  bool bFleet = false;
  size_t i = 0;
  // Options for every router, and --fleet, up to the first --router.
  for (;;) {
    // i is both the start and, on return, the place of the stop option or the end. Common options
    // may follow --fleet, so the walk is repeated from there.
    if (!ApplyArgs(vecArgs, i, common, strError, bHelp, setStops, i, setCommonSeen)) return false;
    if (bHelp) return true;
    // Stop names match exactly, so the prefix test can only meet "--router" or "--router=...";
    // what remains is --fleet.
    if (i == vecArgs.size() || vecArgs[i].rfind("--router", 0) == 0) break;
    std::string strValue;
    if (vecArgs[i].rfind("--fleet=", 0) == 0) {
      strValue = vecArgs[i].substr(8);
    } else if (i + 1 < vecArgs.size()) {
      // If nothing follows, strValue stays empty and ParseInt refuses it, so one message covers a
      // missing and a bad number.
      strValue = vecArgs[++i];
    }
    int64_t n = 0;
    if (!ParseInt(strValue, 1, kMaxFleet, n)) {
      strError = "--fleet needs a number of routers from 1 to " + std::to_string(kMaxFleet);
      return false;
    }
    // A second --fleet replaces the first count; the two are not added.
    nFleet = static_cast<int>(n);
    bFleet = true;
    ++i;
  }
  // Belongs to the process, not to a router, so it is taken from the common options only.
  cmd.bExitOnStdinEof = common.bExitOnStdinEof;

  // Routers of their own: --router ADDR, then that router's options.
  std::vector<SimOptions> vecGroups;
  while (i < vecArgs.size()) {
    // A single --router is enough for fleet rules, even without --fleet.
    bFleet = true;
    std::string strAddress;
    if (vecArgs[i].rfind("--router=", 0) == 0) {
      strAddress = vecArgs[i].substr(9);
    } else if (vecArgs[i] == "--router" && i + 1 < vecArgs.size()) {
      strAddress = vecArgs[++i];
    } else {
      // A --fleet behind a router ends that router's options in ApplyArgs and arrives here, hence
      // the second message.
      strError = vecArgs[i] == "--router" ? "option --router needs an address"
                                          : "--fleet belongs before the first --router";
      return false;
    }
    if (!IsLoopbackAddress(strAddress)) {
      strError = "refusing router address " + strAddress + ": only addresses in 127.0.0.0/8 are allowed";
      return false;
    }
    for (const SimOptions& g : vecGroups) {
      if (g.strBind == strAddress) {
        strError = "router " + strAddress + " is given twice";
        return false;
      }
    }
    // A copy, so the group's own options override the common ones without reaching other routers.
    SimOptions group = common;
    std::set<std::string> setSeen;
    if (!ApplyArgs(vecArgs, i + 1, group, strError, bHelp, setStops, i, setSeen)) return false;
    if (bHelp) return true;
    // setSeen holds only names from this group, so the common part may still use
    // --exit-on-stdin-eof. Inside a group that option would be lost, and --bind would be
    // overwritten just below.
    for (const char* szGlobal : {"--bind", "--exit-on-stdin-eof"}) {
      if (setSeen.count(szGlobal)) {
        strError = std::string(szGlobal) + " is not an option of one router";
        return false;
      }
    }
    group.strBind = strAddress;
    vecGroups.push_back(std::move(group));
  }

  // A lone router keeps its paths exactly as typed; no address is put into them.
  if (!bFleet) {
    if (!CheckRouter(common, strError)) return false;
    cmd.vecRouters.push_back(std::move(common));
    return true;
  }
  if (setCommonSeen.count("--bind")) {
    strError = "--bind does not go with a fleet: --fleet and --router give the addresses";
    return false;
  }
  cmd.bFleet = true;
  for (int n = 1; n <= nFleet; ++n) {
    std::string strAddress = FleetAddress(n);
    auto it = std::find_if(vecGroups.begin(), vecGroups.end(),
                           [&](const SimOptions& g) { return g.strBind == strAddress; });
    if (it != vecGroups.end()) {
      cmd.vecRouters.push_back(std::move(*it));
      // Removed once placed, so that the loop below does not add the same router a second time.
      vecGroups.erase(it);
    } else {
      cmd.vecRouters.push_back(common);
    }
    cmd.vecRouters.back().strBind = strAddress;
  }
  for (SimOptions& g : vecGroups) cmd.vecRouters.push_back(std::move(g));

  std::map<std::string, std::string> mapTranscripts;  // path -> router
  std::map<std::string, std::string> mapStateFiles;   // path -> router
  for (SimOptions& r : cmd.vecRouters) {
    // Has to come before the clash test: two routers given the same pattern differ only after
    // their addresses are filled in.
    PlaceFleetRouter(r, r.strBind);
    if (!CheckRouter(r, strError)) {
      strError = "router " + r.strBind + ": " + strError;
      return false;
    }
    for (auto [pMap, pPath, szWhat] : {std::tuple{&mapTranscripts, &r.strTranscript, "transcript"},
                                       std::tuple{&mapStateFiles, &r.strStateFile, "state file"}}) {
      // An empty path names no file, so routers may have it in common.
      if (pPath->empty()) continue;
      // emplace keeps an existing entry, so on a clash it->second still names the first router
      // with this path. Paths are compared as text, so two spellings of one file count as
      // different.
      auto [it, bNew] = pMap->emplace(*pPath, r.strBind);
      if (!bNew) {
        strError = "routers " + it->second + " and " + r.strBind + " would share the " + szWhat + " " + *pPath +
                   " (put " + kAddressPlaceholder + " in its name)";
        return false;
      }
    }
  }
  return true;
}

std::string FleetAddress(int n) {
  return "127.0.1." + std::to_string(n);
}

}  // namespace routersim
