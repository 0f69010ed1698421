// The router console session: owns the connection to the router's console
// (a console transport, the TELNET connection unless another is set) and
// talks to the console one exchange at a time. An exchange sends one
// command line from the command table and gathers the reply until the
// console's prompt (or a password or pager prompt) shows, or until the
// router has been silent for 10 seconds. While an exchange waits the
// session runs a modal message loop that dispatches everything except key
// presses, left-button presses and command messages, which are thrown away.
//
// The dialog that runs a session forwards to it:
//   WM_CONSOLE_EVENT (1, 0)             -> OnConsoleData()
//   WM_CONSOLE_EVENT (2, code) and
//   WM_CONSOLE_SOCKET_EVENT (2, code)   -> OnConsoleEvent(code); a code it
//        returns is shown, after Disconnect() when the code has bit 0x8000
//   WM_TIMER CONSOLE_REPLY_TIMER_ID     -> OnReplyTimer()
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "console/command_table.h"
#include "console/connect_params.h"
#include "console/console_messages.h"
#include "console/console_transport.h"
#include "device/device_profile.h"
#include "device/zbn30e_profile.h"
#include "platform/win_types.h"

class CWnd;

// Watches the console dialogue (the command line's -v): bSent for what the
// session sends, else what it received, as raw bytes in the console's
// encoding. The passwords never reach it: each of their occurrences is
// replaced by CONSOLE_TRACE_MASK first, and whatever answers a password
// (an echo) comes as CONSOLE_TRACE_MASK alone.
using ConsoleTrace = std::function<void(bool bSent, std::string_view text)>;
inline constexpr char CONSOLE_TRACE_MASK[] = "********";

constexpr UINT_PTR CONSOLE_REPLY_TIMER_ID = 2;
constexpr UINT CONSOLE_REPLY_TIMEOUT_MS = 10000;
// The reply buffer: at most 2,047 bytes of reply and the NUL.
constexpr int CONSOLE_REPLY_SIZE = 2048;
// With whole replies: the pager prompts one exchange answers, and the bytes
// it reads in all, before it gives the reply up (ERR_OTHER).
constexpr int CONSOLE_MAX_PAGES = 64;
constexpr int CONSOLE_MAX_REPLY_BYTES = 16 * CONSOLE_REPLY_SIZE;

// How a session of the command line's runs goes beyond the window
// program's dialogue, which keeps none of it (every field off).
struct ConsoleSessionOptions {
  // The pager is answered (a space, as a user presses it) and every reply is
  // gathered whole up to the console's prompt, without its pager prompts. A
  // reply longer than the reply buffer is still read to its prompt (its end
  // kept) and fails as too long; a "show tftp" reply that cannot be read
  // whole (no label, or too long) gives TFTP_HOST_UNKNOWN, never
  // TFTP_HOST_NONE.
  bool bWholeReplies = false;
  // Above 0 the login fails fast: the router's first word is awaited this
  // long (then ERR_NO_ROUTER_REPLY, no password is sent), and a connection
  // refused (ERR_CONNECTION_REFUSED), reset or closed during Connect ends it
  // at once with its code. 0: the login waits out its reply timer as the
  // window program's does.
  UINT nFirstWordTimeoutMs = 0;
};

// Exchange states.
constexpr int EXCHANGE_IDLE = 0;
constexpr int EXCHANGE_DONE = 1;
constexpr int EXCHANGE_STARTING = 2;
constexpr int EXCHANGE_WAITING = 3;

// Console languages.
constexpr int CONSOLE_LANG_ENGLISH = 0;
constexpr int CONSOLE_LANG_SJIS = 1;  // Japanese in Shift_JIS
constexpr int CONSOLE_LANG_EUC = 2;   // Japanese in EUC-JP

// Kinds of prompt table entries and results of MatchReply.
constexpr int MATCH_PROMPT = 0;  // only the console prompt was found
constexpr int PROMPT_ERROR = 1;
constexpr int PROMPT_PASSWORD = 2;
constexpr int PROMPT_MORE = 3;
constexpr int PROMPT_END = 255;

// Makes the transport for one connection.
using ConsoleTransportFactory = std::function<std::unique_ptr<IConsoleTransport>()>;

struct PromptEntry {
  int nKind;
  const char* pszText;
};

class CRouterConsole {
 public:
  // The session speaks to the model of the profile (which must outlive it).
  explicit CRouterConsole(const DeviceProfile& profile = Zbn30eProfile());
  virtual ~CRouterConsole();
  CRouterConsole(const CRouterConsole&) = delete;
  CRouterConsole& operator=(const CRouterConsole&) = delete;

  // --- the script (router_script.cpp) --------------------------------------
  // Opens the connection to params.address with pOwner as the owner of its
  // messages and timer, and prepares the console: login, model check,
  // language, administrator, console information off. 0 when the session is
  // open and prepared; else the error code, and no connection is left
  // behind. Closes an open session first. The session keeps the passwords
  // only while the connection lasts.
  int Connect(CWnd* pOwner, const ConnectParams& params);
  // Closes the connection; does nothing when no session is open.
  void Disconnect();
  // Reads the router's TFTP host setting ("show tftp"). 0, or the error of
  // the exchange (the outputs are then unchanged). With whole replies, a
  // reply that cannot be read whole gives 0 and TFTP_HOST_UNKNOWN.
  int ReadTftpHost(int& nMode, std::string& strAddress);
  // Sets the TFTP host: TFTP_HOST_NONE, TFTP_HOST_ANY or TFTP_HOST_ADDRESS
  // with the address.
  int SetTftpHost(int nMode, const std::string& strAddress);
  // This PC's address on the console connection (empty without a session).
  void GetLocalAddress(std::string& strAddress);

  // --- exchanges (router_console.cpp) -------------------------------------
  // Builds the command into the command buffer and runs one exchange with
  // it. A command that cannot be built returns its code and sends nothing.
  int RunCommand(unsigned id, int nArgs);
  // Sends the text and waits until the exchange ends; returns its result.
  int SendAndWait(const char* text);
  void BeginExchange();
  // The kind of the first prompt table text found after the echo of the
  // command (PROMPT_ERROR only when bErrors), MATCH_PROMPT when none but the
  // console prompt occurs anywhere in the text, else PROMPT_END. pLanguage
  // gets the language of the table that matched.
  int MatchReply(int bErrors, const char* text, int* pLanguage = nullptr) const;
  // The kind of the first entry of the table found in the text, or
  // PROMPT_END.
  static int ScanPromptTable(int bErrors, const char* text, const PromptEntry* table);

  // Ends an exchange that is waiting for the router at once, with nCode as
  // its result (the user stopped the run). Nothing is sent; the connection
  // stays as it is. Does nothing when no exchange waits.
  void AbortExchange(int nCode);

  // Handlers fed by the dialog.
  int OnConsoleData();
  int OnConsoleEvent(int nCode);
  int OnReplyTimer();

  // --- state, read by the script, the dialogs and tests ----------------------
  int IsSessionOpen() const { return m_bOpen; }
  int GetExchangeState() const { return m_nExchangeState; }
  int GetExchangeResult() const { return m_nExchangeResult; }
  const char* GetReply() const { return m_szReply; }
  int GetReplyCount() const { return m_nReplyCount; }
  int GetLanguage() const { return m_nLanguage; }
  const std::string& GetPrompt() const { return m_strPrompt; }
  // The firmware revision the greeting showed at the login ("3.01.07"), or
  // nullopt when it showed none (or before a login).
  const std::optional<std::string>& GetFirmwareRevision() const { return m_firmwareRevision; }
  const char* GetCommandText() const { return m_szCommand; }
  HWND GetOwner() const { return m_hOwner; }
  const DeviceProfile& GetProfile() const { return m_profile; }
  // The transport of the open connection (none between connections).
  IConsoleTransport* GetSocket() const { return m_pTransport.get(); }

  // Sets (or, with an empty one, removes) the watcher of the dialogue.
  void SetTrace(ConsoleTrace trace) { m_trace = std::move(trace); }

  // The command line's ways (see ConsoleSessionOptions); from the next
  // exchange on.
  void SetOptions(const ConsoleSessionOptions& options) { m_options = options; }
  // How long the last reply wait that ran out had waited (0: none ran out).
  UINT GetExpiredWaitMs() const { return m_nExpiredWaitMs; }

  // The console port (0, the transport's own port, unless a test moves it).
  void SetConsolePort(unsigned port) { m_nConsolePort = port; }
  // The transport each new connection is made with; the TELNET connection
  // (CTelnetSocket) unless set. Takes effect with the next connection.
  void SetTransportFactory(ConsoleTransportFactory factory) { m_makeTransport = std::move(factory); }

 protected:
  // Script steps (router_script.cpp).
  int Login();
  int CheckModel(const char* model);
  int DetectLanguage();
  int BecomeAdministrator();
  int ConsoleInfoOff();
  void ParseTftpHost(int& nMode, std::string& strAddress) const;
  // Command wrappers.
  int RunWait();
  int RunDummy();
  int RunText(const std::string& text);
  int RunAdministrator();
  int RunConsoleInfo(int bOn);
  int RunShowTftp();
  int RunTftpHost(int nMode, const std::string& address);

  // Connection plumbing (router_console.cpp): makes a new transport and
  // opens it towards the router address with the owner, then resets the
  // dialogue state. Returns 0 or the transport's error (no transport is kept
  // then).
  int OpenConnection(HWND hOwner);
  // Closes and deletes the transport, forgets the owner.
  void CloseConnection();
  void ResetDialogue();

  // Reply timer on the owner window.
  bool StopReplyTimer();
  void StartReplyTimer(UINT nMs = CONSOLE_REPLY_TIMEOUT_MS);

  // Ends the waiting exchange with the result.
  void EndExchange(int nResult);
  // Appends the batch to the reply; false when that ended the exchange
  // (the reply too long).
  bool AppendToReply(const char* text, int count);
  // With whole replies: the reply outgrew its buffer, its last half is kept.
  void KeepReplyTail();
  // With whole replies: the reply stopped at a pager prompt (taken out of
  // it already); the pager is answered with a space.
  void AnswerPager();
  // The first of the pager prompts found after the echo of the command,
  // taken out of the reply; false when there is none.
  bool ErasePagerPrompt();
  // Where the prompt tables are searched in the text: after the echo of the
  // command just sent.
  const char* AfterEcho(const char* text) const;
  // The login fails fast (ConsoleSessionOptions::nFirstWordTimeoutMs).
  bool FailsFast() const { return m_options.nFirstWordTimeoutMs > 0; }
  // The code a connection failure during Connect ends the login with.
  int ConnectFailureCode(int nCode) const;

  const PromptEntry* PromptTable(int language) const;
  // Gives the text to the trace, the passwords masked.
  void Trace(bool bSent, std::string_view text) const;
  bool ContainsPassword(std::string_view text) const;

  const DeviceProfile& m_profile;
  int m_bOpen = 0;
  ConsoleTransportFactory m_makeTransport;
  std::unique_ptr<IConsoleTransport> m_pTransport;
  UINT_PTR m_nReplyTimerId = 0;
  int m_nExchangeResult = 0;
  int m_nReplyCount = 0;
  char m_szReply[CONSOLE_REPLY_SIZE] = {};
  int m_nExchangeState = EXCHANGE_IDLE;
  int m_nLanguage = CONSOLE_LANG_SJIS;
  std::string m_strPrompt;
  // What the first exchange of the session received before the login
  // password was sent.
  std::string m_strGreeting;
  std::optional<std::string> m_firmwareRevision;
  HWND m_hOwner = 0;
  std::string m_strVersion;
  ConnectParams m_connect;
  char m_szCommand[CONSOLE_COMMAND_BUFFER_SIZE] = {};
  unsigned m_nConsolePort = 0;
  ConsoleTrace m_trace;
  bool m_bSecretExchange = false;  // the exchange waiting now sent a password
  ConsoleSessionOptions m_options;
  bool m_bHeardRouter = false;     // the router has said something on this connection
  UINT m_nReplyWaitMs = 0;         // the running reply timer's time
  UINT m_nExpiredWaitMs = 0;
  // The reply of the current or last exchange with whole replies: it
  // outgrew the buffer (only its end is kept); it reached a prompt; the
  // pager prompts answered, the bytes read.
  bool m_bReplyCut = false;
  bool m_bReplyComplete = false;
  int m_nPagesAnswered = 0;
  int m_nReplyBytes = 0;

  // The prompt tables, from the profile's texts. The EUC-JP one holds the
  // Shift_JIS texts, converted once when the object is made.
  PromptEntry m_sjisTable[4] = {};
  PromptEntry m_englishTable[4] = {};
  std::string m_strEucError;
  std::string m_strEucPassword;
  std::string m_strEucMore;
  PromptEntry m_eucTable[4] = {};
};
