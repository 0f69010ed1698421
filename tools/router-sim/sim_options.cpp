#include "tools/router-sim/sim_options.h"

#include <arpa/inet.h>

#include <charconv>
#include <cstdint>
#include <functional>

namespace routersim {

namespace {

bool ParseInt(const std::string& strText, int64_t nMin, int64_t nMax, int64_t& nOut) {
  if (strText.empty()) return false;
  int64_t n = 0;
  auto [ptr, ec] = std::from_chars(strText.data(), strText.data() + strText.size(), n);
  if (ec != std::errc() || ptr != strText.data() + strText.size()) return false;
  if (n < nMin || n > nMax) return false;
  nOut = n;
  return true;
}

bool ParseHex(const std::string& strHex, std::string& strOut) {
  std::string strDigits;
  for (char c : strHex)
    if (c != ' ' && c != ':') strDigits += c;
  if (strDigits.size() % 2 != 0) return false;
  strOut.clear();
  for (size_t i = 0; i < strDigits.size(); i += 2) {
    unsigned n = 0;
    auto [ptr, ec] = std::from_chars(strDigits.data() + i, strDigits.data() + i + 2, n, 16);
    if (ec != std::errc() || ptr != strDigits.data() + i + 2) return false;
    strOut += static_cast<char>(n);
  }
  return true;
}

// "BLOCK:REST" -> block number and the rest.
bool SplitBlock(const std::string& strValue, uint16_t& nBlock, std::string& strRest) {
  size_t nColon = strValue.find(':');
  if (nColon == std::string::npos) return false;
  int64_t n = 0;
  if (!ParseInt(strValue.substr(0, nColon), 0, 65535, n)) return false;
  nBlock = static_cast<uint16_t>(n);
  strRest = strValue.substr(nColon + 1);
  return true;
}

}  // namespace

bool IsDottedAddress(const std::string& strAddress) {
  int nParts = 0;
  size_t i = 0;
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
         "                  [--max-sessions N] [console options] [fault options]\n"
         "See tools/router-sim/README.md for every option.\n";
}

bool ParseSimOptions(int argc, const char* const* argv, SimOptions& o, std::string& strError, bool& bHelp) {
  bHelp = false;
  using Setter = std::function<bool(const std::string&)>;
  struct OptionDef {
    bool bTakesValue;
    Setter set;
  };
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
  auto flagOpt = [](bool& target, bool bValue) {
    return OptionDef{false, [&target, bValue](const std::string&) {
                       target = bValue;
                       return true;
                     }};
  };

  std::map<std::string, OptionDef> mapDefs = {
      {"--bind", textOpt(o.strBind)},
      {"--telnet-port", intOpt(o.nTelnetPort, 0, 65535)},
      {"--tftp-port", intOpt(o.nTftpPort, 0, 65535)},
      {"--no-telnet", flagOpt(o.bTelnet, false)},
      {"--no-tftp", flagOpt(o.bTftp, false)},
      {"--store-dir", textOpt(o.strStoreDir)},
      {"--transcript", textOpt(o.strTranscript)},
      {"--log", textOpt(o.strLog)},
      {"--exit-on-stdin-eof", flagOpt(o.bExitOnStdinEof, true)},
      {"--max-sessions", intOpt(o.nMaxSessions, 0, 1000000)},
      {"--login-password", textOpt(o.strLoginPassword)},
      {"--admin-password", textOpt(o.strAdminPassword)},
      {"--no-login-prompt", flagOpt(o.bLoginPrompt, false)},
      {"--model", textOpt(o.strModel)},
      {"--revision", textOpt(o.strRevision)},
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
                               o.vecRefused.push_back(v);
                               return true;
                             }}},
      {"--tftp-host", OptionDef{true,
                                [&o](const std::string& v) {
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
                                             if (!IsLoopbackAddress(v)) return false;
                                             o.strReplyFromAddr = v;
                                             return true;
                                           }}},
      {"--tftp-silent", flagOpt(o.bTftpSilent, true)},
      {"--tftp-raw-reply", OptionDef{true,
                                     [&o](const std::string& v) {
                                       std::string strBytes;
                                       if (!ParseHex(v, strBytes) || strBytes.empty() || strBytes.size() > 65000)
                                         return false;
                                       o.vecRawReplies.push_back(strBytes);
                                       return true;
                                     }}},
      {"--tftp-retransmit-ms", intOpt(o.nRetransmitMs, 1, 600000)},
      {"--tftp-max-retransmits", intOpt(o.nMaxRetransmits, 0, 1000)},
      {"--tftp-max-size", intOpt(o.nMaxFileSize, 0, INT64_MAX)},
  };

  for (int i = 1; i < argc; ++i) {
    std::string strArg = argv[i];
    if (strArg == "--help" || strArg == "-h") {
      bHelp = true;
      return true;
    }
    std::string strName = strArg;
    std::string strValue;
    bool bInlineValue = false;
    size_t nEq = strArg.find('=');
    if (strArg.rfind("--", 0) == 0 && nEq != std::string::npos) {
      strName = strArg.substr(0, nEq);
      strValue = strArg.substr(nEq + 1);
      bInlineValue = true;
    }
    auto it = mapDefs.find(strName);
    if (it == mapDefs.end()) {
      strError = "unknown option " + strName;
      return false;
    }
    if (it->second.bTakesValue) {
      if (!bInlineValue) {
        if (i + 1 >= argc) {
          strError = "option " + strName + " needs a value";
          return false;
        }
        strValue = argv[++i];
      }
    } else if (bInlineValue) {
      strError = "option " + strName + " takes no value";
      return false;
    }
    if (!it->second.set(strValue)) {
      strError = "bad value for " + strName + ": " + strValue;
      return false;
    }
  }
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

}  // namespace routersim
