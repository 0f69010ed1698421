// The byte logic of the TELNET socket, without a network underneath.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/telnet_socket.h"
#include "console_test_support.h"
#include "telnet_bytes.h"

namespace {

using namespace telnet_bytes;

using console_test::CTestOwner;

// Opens the protected side of the socket to the tests: with the state and the event owner set by
// hand, ProcessBatch runs its full path, data event included, without Open and without a
// connection.
class CByteTelnet : public CTelnetSocket {
 public:
  using CTelnetSocket::SetState;
  void SetEventOwner(HWND owner) { m_hEventOwner = owner; }
};

struct Output {
  std::string text;
  std::string replies;
  int dataEvents = 0;
};

// Feeds the batches as the data-ready handler does: the first batch in the
// given state, later ones after the first batch has moved a connected
// socket online.
Output Feed(CByteTelnet& socket, CTestOwner& owner, int state, const std::vector<std::string>& batches) {
  Output out;
  socket.SetState(state);
  for (const std::string& batch : batches) {
    // The owner keeps counting across batches and Feed calls, so the events of this batch are a
    // difference. Feed runs no message loop: the event has to be recorded by the time ProcessBatch
    // returns.
    int before = owner.Count(WM_CONSOLE_EVENT, CONSOLE_EVENT_DATA);
    socket.ProcessBatch(reinterpret_cast<const std::uint8_t*>(batch.data()), static_cast<int>(batch.size()));
    EXPECT_LE(socket.GetTextCount(), TELNET_BATCH_SIZE);
    // The index is one past the last text byte, so a batch that gives 80 bytes of text reads byte
    // 81: the text buffer needs room for the terminator beyond the batch size.
    EXPECT_EQ(socket.GetText()[socket.GetTextCount()], '\0');
    out.text.append(socket.GetText(), static_cast<std::size_t>(socket.GetTextCount()));
    out.replies.append(reinterpret_cast<const char*>(socket.GetCodec().GetReplyBuffer()),
                       static_cast<std::size_t>(socket.GetCodec().GetReplyLength()));
    int events = owner.Count(WM_CONSOLE_EVENT, CONSOLE_EVENT_DATA) - before;
    // One data event exactly when the batch left text.
    EXPECT_EQ(events, socket.GetTextCount() > 0 ? 1 : 0);
    out.dataEvents += events;
    if (socket.GetState() == TELNET_CONNECTED) socket.SetState(TELNET_ONLINE);
  }
  return out;
}

// One row of the table: the start state, the batches in order, and the text and replies expected
// from all of them together, not batch by batch.
struct BatchCase {
  const char* name;
  int state;
  std::vector<std::string> batches;
  std::string text;
  std::string replies;
};

// WILL and WONT are answered with DO or DONT, DO and DONT with WILL or WONT. Options 1 and 3 get a
// matching answer (WILL 1 gives DO 1, WONT 1 gives DONT 1), the others a refusal (WILL 5 gives
// DONT 5). In the first batch of a connected socket WILL 1 twice gives a single DO 1; once online,
// the same bytes give two.
TEST(TelnetBatch, TextCommandsAndReplies) {
  const std::vector<BatchCase> cases = {
      {"IAC IAC is one data byte 255", TELNET_ONLINE, {{IAC, IAC, 'A'}}, {IAC, 'A'}, ""},
      {"NUL never reaches the text, CR LF do", TELNET_ONLINE,
       {std::string("a\0b\r\n\0", 6)}, "ab\r\n", ""},
      {"first batch: SGA not answered, ECHO once, TTYPE refused", TELNET_CONNECTED,
       {Cmd(WILL, 3) + Cmd(WILL, 1) + Cmd(WILL, 1) + Cmd(DO, 24)}, "", Cmd(DO, 1) + Cmd(WONT, 24)},
      {"first batch: DO SGA already asked, WONT 0 answered once", TELNET_CONNECTED,
       {Cmd(DO, 3) + Cmd(WONT, 0) + Cmd(WONT, 0)}, "", Cmd(DONT, 0)},
      {"later batches answer every time", TELNET_CONNECTED,
       {"x", Cmd(WILL, 1) + Cmd(WILL, 1) + Cmd(WILL, 3)}, "x", Cmd(DO, 1) + Cmd(DO, 1) + Cmd(DO, 3)},
      {"accepted options", TELNET_ONLINE,
       {Cmd(WILL, 1) + Cmd(WONT, 1) + Cmd(DO, 1) + Cmd(DONT, 1) + Cmd(DO, 3)}, "",
       Cmd(DO, 1) + Cmd(DONT, 1) + Cmd(WILL, 1) + Cmd(WONT, 1) + Cmd(WILL, 3)},
      {"refused options", TELNET_ONLINE,
       {Cmd(WILL, 5) + Cmd(WONT, 5) + Cmd(DO, 5) + Cmd(DONT, 5) + Cmd(DO, 38)}, "",
       Cmd(DONT, 5) + Cmd(DONT, 5) + Cmd(WONT, 5) + Cmd(WONT, 5) + Cmd(WONT, 38)},
      {"options above 38, first batch too, every time", TELNET_CONNECTED,
       {Cmd(DO, 39) + Cmd(DO, 39) + Cmd(WILL, 200) + Cmd(WONT, 100) + Cmd(DONT, 255)}, "",
       Cmd(WONT, 39) + Cmd(WONT, 39) + Cmd(DONT, 200) + Cmd(DONT, 100) + Cmd(WONT, 255)},
      {"options above 38 answered while connecting", TELNET_CONNECTING,
       {Cmd(DO, 39) + Cmd(WILL, 1)}, "", Cmd(WONT, 39)},
      {"NOP and GA vanish", TELNET_ONLINE, {std::string{'a', IAC, NOP, 'b', IAC, GA}}, "ab", ""},
      {"subnegotiation bytes stay text", TELNET_ONLINE, {std::string{IAC, SB, 24, 1, IAC, SE}},
       std::string{24, 1}, ""},
      {"IAC at the end waits for the next batch", TELNET_ONLINE, {std::string{'a', IAC}, std::string{IAC, 'b'}},
       std::string{'a', IAC, 'b'}, ""},
      {"IAC WILL at the end is completed by the next batch", TELNET_ONLINE,
       {std::string{'a', IAC, WILL}, std::string{1, 'b'}}, "ab", Cmd(DO, 1)},
      {"cut IAC NOP", TELNET_ONLINE, {std::string{'a', IAC}, std::string{NOP, 'b'}}, "ab", ""},
  };
  for (const BatchCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Fresh objects for each case, since option records and a cut sequence live on in a socket.
    // The owner is declared first, so it is destroyed after the socket that holds its handle.
    CTestOwner owner;
    CByteTelnet socket;
    socket.SetEventOwner(owner.GetSafeHwnd());
    Output out = Feed(socket, owner, c.state, c.batches);
    EXPECT_EQ(out.text, c.text);
    EXPECT_EQ(out.replies, c.replies);
  }
}

TEST(TelnetBatch, OptionRecordStartsFromTheTemplate) {
  CByteTelnet socket;
  for (int o = 0; o <= 38; ++o)
    EXPECT_EQ(socket.GetCodec().GetOptionRecord(static_cast<std::uint8_t>(o)), o == 3 ? TELNET_DO : TELNET_NO_RECORD);
  CTestOwner owner;
  // No event owner is set on this socket. The batch holds commands only, so it leaves no text and
  // Feed expects no data event.
  Feed(socket, owner, TELNET_ONLINE, {Cmd(WONT, 1) + Cmd(DO, 24) + Cmd(DO, 60)});
  EXPECT_EQ(socket.GetCodec().GetOptionRecord(1), TELNET_WONT);  // the command received, not the reply
  EXPECT_EQ(socket.GetCodec().GetOptionRecord(24), TELNET_DO);
  EXPECT_EQ(socket.GetCodec().GetOptionRecord(60), TELNET_NO_RECORD);
}

// Splitting a stream at any point, or into single bytes, gives the same text
// and the same replies as one batch.
TEST(TelnetBatch, SequencesCutAtEverySplitPoint) {
  const std::string stream = std::string{'a', 'b', IAC, IAC, 'c', IAC, WILL, 1, IAC, NOP, 'd', IAC, DO, 39, 'e',
                                         IAC, SB, 24, 1, IAC, SE, 'f', IAC, DONT, 5, IAC, IAC};
  CTestOwner owner;
  CByteTelnet whole;
  whole.SetEventOwner(owner.GetSafeHwnd());
  // The stream is 27 bytes, well inside one batch. The online state matters: in the connected
  // state the first batch answers by its own rules, and the replies would depend on where the cut
  // falls.
  Output reference = Feed(whole, owner, TELNET_ONLINE, {stream});
  EXPECT_EQ(reference.text, (std::string{'a', 'b', IAC, 'c', 'd', 'e', 24, 1, 'f', IAC}));
  EXPECT_EQ(reference.replies, Cmd(DO, 1) + Cmd(WONT, 39) + Cmd(WONT, 5));
  for (std::size_t cut1 = 0; cut1 <= stream.size(); ++cut1) {
    // Starting at cut1 lets batches be empty: cuts 0 and 0 give two empty batches and then the
    // whole stream.
    for (std::size_t cut2 = cut1; cut2 <= stream.size(); ++cut2) {
      CByteTelnet split;
      split.SetEventOwner(owner.GetSafeHwnd());
      Output out = Feed(split, owner, TELNET_ONLINE,
                        {stream.substr(0, cut1), stream.substr(cut1, cut2 - cut1), stream.substr(cut2)});
      ASSERT_EQ(out.text, reference.text) << cut1 << " " << cut2;
      ASSERT_EQ(out.replies, reference.replies) << cut1 << " " << cut2;
    }
  }
  std::vector<std::string> bytes;
  for (char b : stream) bytes.emplace_back(1, b);
  CByteTelnet single;
  single.SetEventOwner(owner.GetSafeHwnd());
  Output out = Feed(single, owner, TELNET_ONLINE, bytes);
  EXPECT_EQ(out.text, reference.text);
  EXPECT_EQ(out.replies, reference.replies);
}

// Hostile batches: full batches of commands, floods of IAC and NUL, bytes
// beyond the batch. Nothing overflows, nothing is read past the batch.
TEST(TelnetBatch, FloodsStayInsideTheBuffers) {
  CTestOwner owner;
  CByteTelnet socket;
  socket.SetEventOwner(owner.GetSafeHwnd());
  socket.SetState(TELNET_ONLINE);
  std::string willFlood;
  while (willFlood.size() < 400) willFlood += Cmd(WILL, 200);
  std::size_t replies = 0;
  // 80 is no multiple of 3, so commands straddle the batches: the first holds 26 and two bytes of
  // the next, the second completes that one and 26 more. That makes 27 answers, 81 bytes, which
  // the reply buffer has to hold. The five batches complete 133 commands and leave one IAC cut.
  for (std::size_t at = 0; at + 80 <= willFlood.size(); at += 80) {
    // Each batch lives in a buffer of exactly its size.
    std::vector<std::uint8_t> batch(willFlood.begin() + static_cast<long>(at), willFlood.begin() + static_cast<long>(at + 80));
    socket.ProcessBatch(batch.data(), static_cast<int>(batch.size()));
    EXPECT_LE(socket.GetCodec().GetReplyLength(), TELNET_REPLY_SIZE);
    EXPECT_EQ(socket.GetTextCount(), 0);
    replies += static_cast<std::size_t>(socket.GetCodec().GetReplyLength());
  }
  EXPECT_EQ(replies % 3, 0u);
  EXPECT_GE(replies / 3, 5u * 26u);

  // The first NUL completes the IAC left over from the flood, so the 80 IAC bytes that follow
  // start a new sequence and pair up into 40 data bytes.
  std::vector<std::uint8_t> nuls(80, 0);
  socket.ProcessBatch(nuls.data(), 80);
  std::vector<std::uint8_t> iacs(80, 0xFF);
  socket.ProcessBatch(iacs.data(), 80);
  EXPECT_EQ(socket.GetTextCount(), 40);
  // A longer buffer is read only up to one batch.
  std::vector<std::uint8_t> text(200, 'z');
  socket.ProcessBatch(text.data(), 200);
  EXPECT_EQ(socket.GetTextCount(), TELNET_BATCH_SIZE);
  // An empty batch still resets the text, so the 80 bytes before are not reported again.
  socket.ProcessBatch(nullptr, 0);
  EXPECT_EQ(socket.GetTextCount(), 0);
}

}  // namespace
