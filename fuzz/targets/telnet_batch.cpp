// TELNET batch processing over arbitrary batch splits. The input chooses the
// first state (connected: the first batch answers each option once; online)
// and the batches: each is one length byte (taken modulo 81, so 0 to 80
// bytes, as the data-ready handler reads at most 80) and then that many bytes.
//
// Every batch is compared with a reference that reads the stream one byte at
// a time, so a command cut by the end of a batch must come out exactly as if
// it had arrived whole; the text never holds a NUL or more than one batch,
// every reply is a well-formed IAC sequence, and the owner gets one data
// message exactly when a batch left text.
#include <cstring>
#include <string>
#include <vector>

#include "console/console_errors.h"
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

class CCountingOwner : public CWnd {
 public:
  CCountingOwner() { CreateHandle(); }
  ~CCountingOwner() override { DestroyHandle(); }
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_CONSOLE_EVENT && wParam == CONSOLE_EVENT_DATA) {
      ++m_nDataEvents;
      FUZZ_CHECK(lParam == 0);
    } else if (message == WM_CONSOLE_EVENT && wParam == CONSOLE_EVENT_ERROR) {
      ++m_nErrorEvents;
      FUZZ_CHECK(lParam == ERR_TELNET_SEND);
    }
    return 0;
  }
  int m_nDataEvents = 0;
  int m_nErrorEvents = 0;
};

// The stream read one byte at a time: a small state machine that never looks
// ahead, unlike the socket, which looks ahead and carries a cut sequence.
class CReferenceTelnet {
 public:
  CReferenceTelnet() {
    std::memset(m_record, TELNET_NO_RECORD, sizeof m_record);
    m_record[TELNET_OPTION_SGA] = TELNET_DO;
  }

  void Batch(const std::uint8_t* bytes, int length, int state) {
    m_text.clear();
    m_replies.clear();
    for (int i = 0; i < length; ++i) Byte(bytes[i], state);
  }

  std::string m_text;
  std::string m_replies;
  std::uint8_t m_record[TELNET_LAST_RECORDED_OPTION + 1];

 private:
  void Byte(std::uint8_t x, int state) {
    switch (m_nPending) {
      case 0:
        if (x == TELNET_IAC) {
          m_nPending = 1;
        } else if (x != 0) {
          m_text.push_back(static_cast<char>(x));
        }
        break;
      case 1:
        if (x == TELNET_IAC) {
          m_text.push_back(static_cast<char>(x));
          m_nPending = 0;
        } else if (x >= TELNET_WILL && x <= TELNET_DONT) {
          m_command = x;
          m_nPending = 2;
        } else {
          m_nPending = 0;  // a two-byte command
        }
        break;
      default:
        Answer(m_command, x, state);
        m_nPending = 0;
        break;
    }
  }

  void Answer(std::uint8_t c, std::uint8_t o, int state) {
    const bool toDo = c == TELNET_DO || c == TELNET_DONT;
    if (o > TELNET_LAST_RECORDED_OPTION) {
      Queue(toDo ? TELNET_WONT : TELNET_DONT, o);
      return;
    }
    std::uint8_t r = toDo ? TELNET_WONT : TELNET_DONT;
    if (o == TELNET_OPTION_ECHO || o == TELNET_OPTION_SGA) {
      if (c == TELNET_WILL) r = TELNET_DO;
      if (c == TELNET_DO) r = TELNET_WILL;
    }
    if (state == TELNET_ONLINE || (state == TELNET_CONNECTED && m_record[o] == TELNET_NO_RECORD)) {
      m_record[o] = c;
      Queue(r, o);
    }
  }

  void Queue(std::uint8_t r, std::uint8_t o) {
    m_replies.push_back(static_cast<char>(TELNET_IAC));
    m_replies.push_back(static_cast<char>(r));
    m_replies.push_back(static_cast<char>(o));
  }

  int m_nPending = 0;
  std::uint8_t m_command = 0;
};

}  // namespace

int FuzzTelnetBatch(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  platform::MessageLoop loop;
  CCountingOwner owner;
  CFuzzTelnet socket;
  socket.SetEventOwner(owner.GetSafeHwnd());
  CReferenceTelnet reference;

  int state = (data[0] & 1) != 0 ? TELNET_CONNECTED : TELNET_ONLINE;
  socket.SetState(state);
  std::size_t pos = 1;
  while (pos < size) {
    std::size_t length = data[pos++] % (TELNET_BATCH_SIZE + 1);
    if (length > size - pos) length = size - pos;
    const std::uint8_t* batch = data + pos;
    pos += length;

    const int dataBefore = owner.m_nDataEvents;
    const int errorsBefore = owner.m_nErrorEvents;
    socket.ProcessBatch(batch, static_cast<int>(length));
    reference.Batch(batch, static_cast<int>(length), state);

    const int count = socket.GetTextCount();
    FUZZ_CHECK(count >= 0 && count <= TELNET_BATCH_SIZE);
    FUZZ_CHECK(socket.GetText()[count] == '\0');
    FUZZ_CHECK(std::memchr(socket.GetText(), 0, static_cast<std::size_t>(count)) == nullptr);
    FUZZ_CHECK(std::string(socket.GetText(), static_cast<std::size_t>(count)) == reference.m_text);
    FUZZ_CHECK(owner.m_nDataEvents - dataBefore == (count > 0 ? 1 : 0));

    const int replyLength = socket.GetCodec().GetReplyLength();
    FUZZ_CHECK(replyLength >= 0 && replyLength <= TELNET_REPLY_SIZE && replyLength % 3 == 0);
    const std::uint8_t* replies = socket.GetCodec().GetReplyBuffer();
    for (int i = 0; i < replyLength; i += 3) {
      FUZZ_CHECK(replies[i] == TELNET_IAC);
      FUZZ_CHECK(replies[i + 1] >= TELNET_WILL && replies[i + 1] <= TELNET_DONT);
    }
    FUZZ_CHECK(std::string(reinterpret_cast<const char*>(replies), static_cast<std::size_t>(replyLength)) ==
               reference.m_replies);
    // Nothing is connected, so replies cannot be sent: one error message.
    FUZZ_CHECK(owner.m_nErrorEvents - errorsBefore == (replyLength > 0 ? 1 : 0));

    for (int o = 0; o <= TELNET_LAST_RECORDED_OPTION; ++o)
      FUZZ_CHECK(socket.GetCodec().GetOptionRecord(static_cast<std::uint8_t>(o)) == reference.m_record[o]);
    FUZZ_CHECK(socket.GetCodec().GetOptionRecord(TELNET_LAST_RECORDED_OPTION + 1) == TELNET_NO_RECORD);
    FUZZ_CHECK(socket.GetCodec().GetOptionRecord(255) == TELNET_NO_RECORD);
    // The data-ready handler moves a connected socket online after its
    // first batch.
    state = TELNET_ONLINE;
    socket.SetState(state);
  }
  return 0;
}
