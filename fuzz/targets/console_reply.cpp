// Console replies. The input gives the console language, the command just
// sent, the console prompt and the reply text:
//   byte 0   language (0 English, 1 Shift_JIS, 2 EUC-JP, 3 an unknown value)
//   byte 1   bit 0: the error flag of MatchReply; bits 1-2: the prompt
//            ("> ", "# ", "myrouter# " or the text given in the input)
//   then     command text, NUL, [prompt text, NUL,] reply bytes
// MatchReply and the parsing of "show tftp" are compared with references
// written from the console texts' bytes; the parsed address never exceeds
// 255 bytes. The same reply is then fed through a TELNET socket into a
// waiting exchange in batches, which must gather it without ever going past
// its 2,048-byte buffer and end exactly when a prompt shows or it overflows;
// and once more into an exchange that reads replies whole (the pager
// answered, a long reply read to its end), which must keep within its
// buffer too, wait only while no prompt shows, and end at a prompt or
// with ERR_OTHER.
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "console/command_table.h"
#include "console/console_errors.h"
#include "console/router_console.h"
#include "console/telnet_socket.h"
#include "fuzz_check.h"
#include "fuzz_targets.h"
#include "platform/message_loop.h"
#include "platform/window.h"

namespace {

class CFuzzTelnet : public CTelnetSocket {
 public:
  using CTelnetSocket::SetState;
  void SetEventOwner(HWND owner) { m_hEventOwner = owner; }
};

class CFuzzConsole : public CRouterConsole {
 public:
  using CRouterConsole::ParseTftpHost;
  void SetLanguage(int language) { m_nLanguage = language; }
  void SetPrompt(const std::string& prompt) { m_strPrompt = prompt; }
  void SetCommandText(std::string_view text) {
    const std::size_t n = std::min(text.size(), sizeof m_szCommand - 1);
    std::memcpy(m_szCommand, text.data(), n);
    m_szCommand[n] = '\0';
  }
  void SetReply(std::string_view text) {
    const std::size_t n = std::min(text.size(), sizeof m_szReply - 1);
    std::memcpy(m_szReply, text.data(), n);
    m_szReply[n] = '\0';
    m_nReplyCount = static_cast<int>(n);
  }
  bool ReplyCut() const { return m_bReplyCut; }
  int PagesAnswered() const { return m_nPagesAnswered; }
  // A waiting exchange on a socket that only processes batches (no
  // connection, no owner window, so no reply timer).
  CFuzzTelnet* AttachByteSocket() {
    auto socket = std::make_unique<CFuzzTelnet>();
    CFuzzTelnet* raw = socket.get();
    m_pTransport = std::move(socket);
    m_nExchangeResult = 0;
    m_nReplyCount = 0;
    m_szReply[0] = '\0';
    m_nExchangeState = EXCHANGE_WAITING;
    return raw;
  }
};

// Forwards a batch's text to the session as the dialogs do, and keeps a copy.
class CSessionOwner : public CWnd {
 public:
  CSessionOwner(CRouterConsole& console, CTelnetSocket& socket) : m_console(console), m_socket(socket) {
    CreateHandle();
  }
  ~CSessionOwner() override { DestroyHandle(); }
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM) override {
    if (message == WM_CONSOLE_EVENT && wParam == CONSOLE_EVENT_DATA) {
      m_text.append(m_socket.GetText(), static_cast<std::size_t>(m_socket.GetTextCount()));
      m_console.OnConsoleData();
    }
    return 0;
  }
  CRouterConsole& m_console;
  CTelnetSocket& m_socket;
  std::string m_text;
};

struct Texts {
  const char* error;
  const char* password;
  const char* more;
  int language;
};
// In the order the tables are searched.
constexpr Texts kTables[] = {
    {"\x83\x47\x83\x89\x81\x5B:", "Password:", "---\x82\xC2\x82\xC3\x82\xAD---", CONSOLE_LANG_SJIS},
    {"Error:", "Password:", "---more---", CONSOLE_LANG_ENGLISH},
    {"\xA5\xA8\xA5\xE9\xA1\xBC:", "Password:", "---\xA4\xC4\xA4\xC5\xA4\xAF---", CONSOLE_LANG_EUC},
};

int ReferenceMatch(int bErrors, const std::string& text, const std::string& command, const std::string& prompt,
                   int* language) {
  std::size_t start = 0;
  const std::size_t echo = text.find(command);
  if (echo != std::string::npos) start = echo + command.size();
  const std::string rest = text.substr(start);
  for (const Texts& t : kTables) {
    const std::pair<int, const char*> entries[] = {
        {PROMPT_ERROR, t.error}, {PROMPT_PASSWORD, t.password}, {PROMPT_MORE, t.more}};
    for (const auto& [kind, entry] : entries) {
      if (kind == PROMPT_ERROR && bErrors == 0) continue;
      if (rest.find(entry) != std::string::npos) {
        *language = t.language;
        return kind;
      }
    }
  }
  return text.find(prompt) != std::string::npos ? MATCH_PROMPT : PROMPT_END;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

void ReferenceHost(int language, const std::string& text, int& mode, std::string& address) {
  const char* label = language == CONSOLE_LANG_ENGLISH ? "Permitted host: "
                      : language == CONSOLE_LANG_SJIS
                          ? "\x83\x41\x83\x4E\x83\x5A\x83\x58\x8B\x96\x89\xC2: "
                          : "\xA5\xA2\xA5\xAF\xA5\xBB\xA5\xB9\xB5\xF6\xB2\xC4: ";
  mode = TFTP_HOST_NONE;
  address.clear();
  const std::size_t at = text.find(label);
  if (at == std::string::npos) return;
  const std::string rest = text.substr(at + std::strlen(label));
  if (rest.find("NONE") != std::string::npos) return;
  if (rest.find("ANY") != std::string::npos) {
    mode = TFTP_HOST_ANY;
    return;
  }
  mode = TFTP_HOST_ADDRESS;
  std::size_t i = 0;
  while (i < rest.size() && IsBlank(rest[i])) ++i;
  while (i < rest.size() && !IsBlank(rest[i]) && address.size() < 255) address.push_back(rest[i++]);
}

// The next NUL-terminated field of the input.
std::string_view TakeField(std::string_view& in) {
  const std::size_t zero = in.find('\0');
  std::string_view field = in.substr(0, zero);
  in = zero == std::string_view::npos ? std::string_view() : in.substr(zero + 1);
  return field;
}

std::string CString(std::string_view bytes) { return std::string(bytes.substr(0, bytes.find('\0'))); }

// The reply bytes fed, 80 bytes per batch, through a TELNET socket into a
// waiting exchange of the console. After each batch the reply is checked to
// hold within its buffer; a batch after the end must leave it as it was, and
// after one the exchange waited for, checkBatch is called with every text
// the socket handed on so far.
template <typename CheckBatch>
void FeedInBatches(CFuzzConsole& console, std::string_view replyBytes, CheckBatch checkBatch) {
  CFuzzTelnet* socket = console.AttachByteSocket();
  CSessionOwner owner(console, *socket);
  socket->SetEventOwner(owner.GetSafeHwnd());
  socket->SetState(TELNET_ONLINE);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(replyBytes.data());
  for (std::size_t pos = 0; pos < replyBytes.size(); pos += TELNET_BATCH_SIZE) {
    const int wasState = console.GetExchangeState();
    const std::string was(console.GetReply(), static_cast<std::size_t>(console.GetReplyCount()));
    const int n = static_cast<int>(std::min<std::size_t>(TELNET_BATCH_SIZE, replyBytes.size() - pos));
    socket->ProcessBatch(bytes + pos, n);

    const int count = console.GetReplyCount();
    FUZZ_CHECK(count >= 0 && count <= CONSOLE_REPLY_SIZE - 1);
    FUZZ_CHECK(console.GetReply()[count] == '\0');
    FUZZ_CHECK(std::memchr(console.GetReply(), 0, static_cast<std::size_t>(count)) == nullptr);
    if (wasState != EXCHANGE_WAITING) {
      // A batch after the end is ignored.
      FUZZ_CHECK(was == std::string(console.GetReply(), static_cast<std::size_t>(count)));
      continue;
    }
    checkBatch(owner.m_text);
  }
}

// An exchange that ended at a prompt (m, what the reply shows): 318 only
// with the console prompt and the error text, else 0.
void CheckEndedAtPrompt(const CFuzzConsole& console, int m) {
  FUZZ_CHECK(console.GetExchangeState() == EXCHANGE_DONE);
  FUZZ_CHECK(m != PROMPT_END);
  if (console.GetExchangeResult() == ERR_ROUTER_ERROR) {
    FUZZ_CHECK(m == MATCH_PROMPT && console.MatchReply(1, console.GetReply()) == PROMPT_ERROR);
  } else {
    FUZZ_CHECK(console.GetExchangeResult() == 0);
  }
}

// The reply bytes gathered by an exchange of a session that reads replies
// whole: it waits only while no prompt shows, and ends at a prompt or with
// ERR_OTHER (too long, or without end).
void GatherWhole(int language, const std::string& prompt, const std::string& command, std::string_view replyBytes) {
  CFuzzConsole console;
  ConsoleSessionOptions options;
  options.bWholeReplies = true;
  console.SetOptions(options);
  console.SetLanguage(language);
  console.SetPrompt(prompt);
  console.SetCommandText(command);
  FeedInBatches(console, replyBytes, [&](const std::string&) {
    FUZZ_CHECK(console.PagesAnswered() <= CONSOLE_MAX_PAGES + 1);
    const int m = console.MatchReply(0, console.GetReply());
    if (console.GetExchangeState() == EXCHANGE_WAITING) {
      FUZZ_CHECK(m == PROMPT_END);
      return;
    }
    if (console.GetExchangeResult() == ERR_OTHER) return;
    FUZZ_CHECK(!console.ReplyCut());
    FUZZ_CHECK(m != PROMPT_MORE);
    CheckEndedAtPrompt(console, m);
  });
}

}  // namespace

int FuzzConsoleReply(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  static constexpr int kLanguages[] = {CONSOLE_LANG_ENGLISH, CONSOLE_LANG_SJIS, CONSOLE_LANG_EUC, 7};
  const int language = kLanguages[data[0] % 4];
  const int bErrors = data[1] & 1;
  std::string_view in(reinterpret_cast<const char*>(data + 2), size - 2);

  const std::string command = std::string(TakeField(in)).substr(0, CONSOLE_COMMAND_BUFFER_SIZE - 1);
  std::string prompt;
  switch ((data[1] >> 1) & 3) {
    case 0: prompt = "> "; break;
    case 1: prompt = "# "; break;
    case 2: prompt = "myrouter# "; break;
    default: prompt = std::string(TakeField(in)); break;
  }
  if (prompt.empty()) prompt = "> ";  // a learned prompt always holds "> " or "# "
  const std::string_view replyBytes = in;
  const std::string reply = CString(replyBytes.substr(0, CONSOLE_REPLY_SIZE - 1));

  platform::MessageLoop loop;
  CFuzzConsole console;
  console.SetLanguage(language);
  console.SetPrompt(prompt);
  console.SetCommandText(command);
  console.SetReply(reply);

  // Recognising the reply.
  int language1 = -1;
  int refLanguage = -1;
  const int kind = console.MatchReply(bErrors, console.GetReply(), &language1);
  FUZZ_CHECK(kind == ReferenceMatch(bErrors, reply, command, prompt, &refLanguage));
  FUZZ_CHECK(language1 == refLanguage);
  FUZZ_CHECK(console.MatchReply(bErrors, console.GetReply()) == kind);
  if (bErrors == 0) FUZZ_CHECK(kind != PROMPT_ERROR);

  // Parsing the TFTP host setting.
  int mode = -1;
  std::string address = "unchanged";
  console.ParseTftpHost(mode, address);
  int refMode = -1;
  std::string refAddress;
  ReferenceHost(language, reply, refMode, refAddress);
  FUZZ_CHECK(address.size() <= 255);
  FUZZ_CHECK(mode == refMode);
  FUZZ_CHECK(address == refAddress);
  if (mode != TFTP_HOST_ADDRESS) FUZZ_CHECK(address.empty());

  // The same bytes gathered by a waiting exchange, 80 bytes per batch.
  FeedInBatches(console, replyBytes, [&](const std::string& handedOn) {
    const std::string gathered(console.GetReply(), static_cast<std::size_t>(console.GetReplyCount()));
    FUZZ_CHECK(handedOn.compare(0, gathered.size(), gathered) == 0);
    if (handedOn.size() >= static_cast<std::size_t>(CONSOLE_REPLY_SIZE)) {
      // The reply reached 2,048 bytes while the exchange waited: too long.
      FUZZ_CHECK(console.GetExchangeState() == EXCHANGE_DONE);
      FUZZ_CHECK(console.GetExchangeResult() == ERR_OTHER && console.GetReplyCount() == CONSOLE_REPLY_SIZE - 1);
      return;
    }
    FUZZ_CHECK(gathered == handedOn);
    const int m = console.MatchReply(0, console.GetReply());
    if (console.GetExchangeState() == EXCHANGE_WAITING) {
      FUZZ_CHECK(m == PROMPT_END);
      return;
    }
    CheckEndedAtPrompt(console, m);
  });
  GatherWhole(language, prompt, command, replyBytes);
  return 0;
}
