// Command line of the simulated router.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace routersim {

enum class ConsoleLanguage { ENGLISH, SJIS, EUC };

struct SimOptions {
  // Servers.
  std::string strBind = "127.0.0.1";
  int nTelnetPort = 23;
  int nTftpPort = 69;
  bool bTelnet = true;
  bool bTftp = true;
  std::string strStoreDir = ".";
  std::string strTranscript;
  std::string strLog;
  std::string strStateFile;  // rewritten whenever the router's state changes
  bool bExitOnStdinEof = false;
  int nMaxSessions = 0;  // 0 = serve any number of console sessions

  // Console.
  std::string strLoginPassword;
  std::string strAdminPassword;
  bool bLoginPrompt = true;
  std::string strModel = "ZBN30e";
  std::string strRevision = "3.01.07";
  bool bShowRevision = true;   // "Rev. 3.01.07" in the greeting (and show config)
  bool bRevisionSpace = true;  // false: "Rev.3.01.07"
  std::string strPrompt = "myrouter> ";
  ConsoleLanguage language = ConsoleLanguage::ENGLISH;
  bool bAdminBusy = false;
  std::vector<std::string> vecRefused;  // command lines answered with the error text
  std::string strTftpHost = "none";  // "none", "any" or a dotted address
  int nLoginAttempts = 3;
  int nPageLines = 0;  // 0 = no pager
  bool bNaws = true;

  // Console faults.
  bool bConsoleSilent = false;
  int64_t nCloseAfter = -1;
  int64_t nResetAfter = -1;
  bool bSplitTelnet = false;
  bool bTrickle = false;
  int nWriteGapMs = 2;
  bool bSilentAfterLogin = false;
  int nReplySize = -1;
  std::set<std::string> setGarbage;
  int nTftpHostWordSize = 0;

  // Router down: restarting after a flash write, or offline.
  int64_t nRestartAfterFlashMs = -1;  // -1: no restart; kNever: never back
  std::string strRevisionAfterFlash = "3.02.15";
  bool bKeepRevisionAfterFlash = false;  // back with the old revision
  bool bDownRefuses = true;  // down console: connections refused; else left unanswered
  int nOfflineConnects = 0;  // the first N connections are reset at once
  int nOfflineForMs = 0;     // down for this long after the start

  // TFTP.
  bool bTftpOack = true;
  std::map<uint16_t, int> mapDropAck;  // block -> how many arrivals stay unanswered
  int nDelayFinalAckMs = 0;
  std::map<uint16_t, std::string> mapErrorAt;  // block -> ERROR text
  bool bDuplicateAcks = false;
  int nReplyFromPort = -1;
  std::string strReplyFromAddr;
  bool bTftpSilent = false;
  std::vector<std::string> vecRawReplies;  // datagram bytes
  int nRetransmitMs = 1000;
  int nMaxRetransmits = 5;
  int64_t nMaxFileSize = 64LL * 1024 * 1024;
};

// Parses argv into options. Returns false with a message on any error,
// including an address outside 127.0.0.0/8. bHelp is set for --help.
bool ParseSimOptions(int argc, const char* const* argv, SimOptions& options, std::string& strError,
                     bool& bHelp);

// The whole command line: one router (the plain form), or a fleet of routers
// on several loopback addresses in one process, each with options of its own:
//   [options for every router] [--fleet N] [--router ADDR [its options]]...
// --fleet N serves 127.0.1.1 ... 127.0.1.N; a --router group for one of those
// addresses changes that router, for another address it adds one. A router's
// group starts from the options for every router. In a fleet, "{addr}" in
// --store-dir, --transcript and --log stands for the router's address, and a
// store dir without it gets a folder per address.
struct SimCommandLine {
  std::vector<SimOptions> vecRouters;  // one, or the fleet in address order
  bool bFleet = false;
  bool bExitOnStdinEof = false;
};

inline constexpr int kMaxFleet = 254;
inline constexpr int64_t kNever = INT64_MAX;
inline constexpr const char* kAddressPlaceholder = "{addr}";

bool ParseSimCommandLine(int argc, const char* const* argv, SimCommandLine& cmd, std::string& strError,
                         bool& bHelp);

// The address of the n-th router of --fleet (1-based): 127.0.1.n.
std::string FleetAddress(int n);

// True for a dotted-decimal IPv4 address in 127.0.0.0/8.
bool IsLoopbackAddress(const std::string& strAddress);

// True for a strict dotted-decimal IPv4 address (four numbers 0..255).
bool IsDottedAddress(const std::string& strAddress);

const char* SimUsage();

}  // namespace routersim
