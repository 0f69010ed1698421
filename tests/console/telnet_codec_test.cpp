// The TELNET byte codec on byte transcripts: what goes in with each received
// batch, what comes out as text and as replies. No socket, no window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "console/telnet_codec.h"
#include "telnet_bytes.h"

namespace {

using namespace telnet_bytes;

// Takes int so that values above 0x7F can stand in a braced list; as char elements they would be a
// narrowing error where char is signed.
std::string Bytes(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}

// Passes the whole size, even beyond 80 bytes; Decode itself has to stop at the batch size. The
// state is given anew with each call.
void Feed(CTelnetCodec& codec, const std::string& in, int state) {
  codec.Decode(reinterpret_cast<const std::uint8_t*>(in.data()), static_cast<int>(in.size()), state);
}
// The text of the last batch only. It is built from the count, not from the terminator, so a NUL
// inside the text would show up in a comparison.
std::string Text(const CTelnetCodec& codec) {
  // The text is NUL-terminated right after its last byte.
  EXPECT_EQ(codec.GetText()[codec.GetTextCount()], '\0');
  return {codec.GetText(), static_cast<std::size_t>(codec.GetTextCount())};
}
std::string Replies(const CTelnetCodec& codec) {
  return {reinterpret_cast<const char*>(codec.GetReplyBuffer()), static_cast<std::size_t>(codec.GetReplyLength())};
}

// One received batch and what the codec makes of it.
struct Step {
  int state;
  std::string in;
  std::string text;
  std::string replies;
};
// The steps go through one codec in order, so a cut sequence or an option record from one step is
// still there in the next.
struct Transcript {
  const char* name;
  std::vector<Step> steps;
};

constexpr int CONNECTED = TELNET_CONNECTED;
constexpr int ONLINE = TELNET_ONLINE;

TEST(TelnetCodec, Transcripts) {
  // Exactly one full batch. With "tail" behind it only the 80 bytes come out, and the tail is
  // dropped, not kept for the next step.
  const std::string eighty(80, 'z');
  // Where a sequence is cut, the counts tell what is left over. After 79 bytes of text, one IAC
  // fits as byte 80 and the second is not read; the IAC of the next batch completes the pair into
  // one byte 255. A carried IAC plus 80 more make 81, that is 40 pairs and one IAC left, which
  // then takes 'b' as its command byte, so 'b' never becomes text.
  const std::vector<Transcript> transcripts = {
      {"plain text passes unchanged, CR LF included",
       {{ONLINE, "ZBN30e login: \r\n", "ZBN30e login: \r\n", ""},
        {ONLINE, Bytes({0x83, 0x47, 0xA5, 0xA8, 0x7F, 0x01}), Bytes({0x83, 0x47, 0xA5, 0xA8, 0x7F, 0x01}), ""}}},
      {"NUL never reaches the text", {{ONLINE, std::string("\0a\0\0b\r\0\n\0", 9), "ab\r\n", ""}}},
      {"IAC IAC is one data byte 255",
       {{ONLINE, {IAC, IAC, 'A'}, {IAC, 'A'}, ""}, {ONLINE, {IAC, IAC, IAC, IAC}, {IAC, IAC}, ""}}},
      {"ECHO and SUPPRESS-GO-AHEAD accepted",
       {{ONLINE, Cmd(WILL, 1) + Cmd(WONT, 1) + Cmd(DO, 1) + Cmd(DONT, 1), "",
         Cmd(DO, 1) + Cmd(DONT, 1) + Cmd(WILL, 1) + Cmd(WONT, 1)},
        {ONLINE, Cmd(WILL, 3) + Cmd(WONT, 3) + Cmd(DO, 3) + Cmd(DONT, 3), "",
         Cmd(DO, 3) + Cmd(DONT, 3) + Cmd(WILL, 3) + Cmd(WONT, 3)}}},
      {"every other option up to 38 refused",
       {{ONLINE, Cmd(WILL, 0) + Cmd(WONT, 24) + Cmd(DO, 31) + Cmd(DONT, 38) + Cmd(DO, 2), "",
         Cmd(DONT, 0) + Cmd(DONT, 24) + Cmd(WONT, 31) + Cmd(WONT, 38) + Cmd(WONT, 2)}}},
      {"options above 38 refused in every state, every time",
       {{TELNET_CLOSED, Cmd(DO, 39), "", Cmd(WONT, 39)},
        {TELNET_CONNECTING, Cmd(WILL, 200) + Cmd(WILL, 1), "", Cmd(DONT, 200)},
        {CONNECTED, Cmd(DO, 39) + Cmd(DO, 39) + Cmd(WONT, 100) + Cmd(DONT, 255), "",
         Cmd(WONT, 39) + Cmd(WONT, 39) + Cmd(DONT, 100) + Cmd(WONT, 255)}}},
      {"first batch answers each option once, SGA not at all; later batches every time",
       {{CONNECTED, "hi" + Cmd(WILL, 3) + Cmd(WILL, 1) + Cmd(WILL, 1) + Cmd(DO, 24) + Cmd(DO, 24), "hi",
         Cmd(DO, 1) + Cmd(WONT, 24)},
        {ONLINE, Cmd(WILL, 1) + Cmd(WILL, 1) + Cmd(WILL, 3) + Cmd(DO, 24), "",
         Cmd(DO, 1) + Cmd(DO, 1) + Cmd(DO, 3) + Cmd(WONT, 24)}}},
      {"before the connection is up options up to 38 are not answered",
       {{TELNET_CONNECTING, Cmd(WILL, 1) + "x", "x", ""}, {CONNECTED, Cmd(WILL, 1), "", Cmd(DO, 1)}}},
      {"two-byte commands vanish without reply",
       {{ONLINE, std::string{'a', IAC, NOP, 'b', IAC, GA, 'c', IAC, AYT, IAC, SE, IAC, '\0', IAC, 'x'}, "abc", ""}}},
      {"subnegotiation is not interpreted: its bytes stay text",
       {{ONLINE, std::string{IAC, SB, 24, 1, IAC, SE}, std::string{24, 1}, ""},
        {ONLINE, std::string{IAC, SB, 31, 0, 80, 0, 24, IAC, SE, 'k'}, std::string{31, 80, 24, 'k'}, ""}}},
      {"IAC cut at the end of a batch",
       {{ONLINE, {'a', IAC}, "a", ""}, {ONLINE, {IAC, 'b'}, {IAC, 'b'}, ""}}},
      {"IAC WILL cut before its option",
       {{ONLINE, {'a', IAC, WILL}, "a", ""}, {ONLINE, {1, 'b'}, "b", Cmd(DO, 1)}}},
      {"IAC, WILL and the option in three batches",
       {{ONLINE, {IAC}, "", ""}, {ONLINE, {WILL}, "", ""}, {ONLINE, {24}, "", Cmd(DONT, 24)}}},
      {"a cut command is answered in the state of the batch that completes it",
       {{CONNECTED, {'x', IAC, DO}, "x", ""}, {ONLINE, {3}, "", Cmd(WILL, 3)}}},
      {"empty batches keep a cut sequence", {{ONLINE, {IAC}, "", ""}, {ONLINE, "", "", ""}, {ONLINE, {NOP, 'q'}, "q", ""}}},
      {"only the first 80 bytes of a batch are read",
       {{ONLINE, eighty + "tail", eighty, ""}, {ONLINE, std::string(79, 'y') + IAC + IAC, std::string(79, 'y'), ""},
        {ONLINE, {IAC}, {IAC}, ""}}},
      {"a full batch of IAC IAC gives 40 bytes of 255",
       {{ONLINE, std::string(80, IAC), std::string(40, IAC), ""}}},
      {"a carried IAC before a full batch of IAC leaves the last IAC cut again (IAC b: a command)",
       {{ONLINE, {'a', IAC}, "a", ""}, {ONLINE, std::string(80, IAC), std::string(40, IAC), ""},
        {ONLINE, {'b'}, "", ""}}},
      {"a batch of commands only: replies, no text",
       {{ONLINE, Cmd(DO, 39) + Cmd(DO, 40) + Cmd(DO, 41), "", Cmd(WONT, 39) + Cmd(WONT, 40) + Cmd(WONT, 41)}}},
      {"26 commands fill a batch and are all answered",
       {{ONLINE, [] {
           // 26 commands of three bytes are 78 bytes, and the two '!' fill the batch to 80. The
           // replies are 78 bytes as well.
           std::string s;
           for (int i = 0; i < 26; ++i) s += Cmd(WILL, 200);
           return s + "!!";
         }(),
         "!!", [] {
           std::string s;
           for (int i = 0; i < 26; ++i) s += Cmd(DONT, 200);
           return s;
         }()}}},
  };
  for (const Transcript& t : transcripts) {
    SCOPED_TRACE(t.name);
    CTelnetCodec codec;
    for (std::size_t i = 0; i < t.steps.size(); ++i) {
      SCOPED_TRACE("batch " + std::to_string(i));
      const Step& step = t.steps[i];
      Feed(codec, step.in, step.state);
      EXPECT_EQ(Text(codec), step.text);
      EXPECT_EQ(Replies(codec), step.replies);
    }
  }
}

// A cut IAC as the 80th byte is carried over; the bytes after it in the same
// buffer are not read, so the next batch completes the IAC.
TEST(TelnetCodec, CutSequenceAtTheEightiethByte) {
  CTelnetCodec codec;
  // IAC is byte 80, WILL and 0x01 are bytes 81 and 82. If they were read, this batch would answer
  // DO 1; if WILL were carried over with the IAC, the NOP below would be taken as its option and
  // answered.
  Feed(codec, std::string(79, 'x') + IAC + WILL + '\x01', ONLINE);
  EXPECT_EQ(Text(codec), std::string(79, 'x'));
  EXPECT_EQ(Replies(codec), "");
  Feed(codec, std::string{NOP, 'y'}, ONLINE);
  EXPECT_EQ(Text(codec), "y");
  EXPECT_EQ(Replies(codec), "");
}

// Every sequence, placed between two text bytes and cut at every point into
// two or three batches, comes out exactly as when it arrives whole.
TEST(TelnetCodec, EverySplitPointOfEverySequence) {
  // In WILL 255 and DO 255 the option byte equals IAC. As the third byte of a command it is the
  // option and must not start a new sequence, also when a cut falls right before it.
  const std::vector<std::string> sequences = {
      {IAC, IAC},          Cmd(WILL, 1),         Cmd(WONT, 1),       Cmd(DO, 3),        Cmd(DONT, 3),
      Cmd(WILL, 24),       Cmd(DO, 39),          Cmd(WILL, 255),     Cmd(DO, 255),      {IAC, NOP},
      {IAC, GA},           {IAC, SB, 24, 1, IAC, SE}, {IAC, IAC, IAC, IAC}, {IAC, '\0'},
      Cmd(WILL, 1) + Cmd(DO, 24) + std::string{IAC, IAC} + Cmd(DONT, 200),
  };
  for (const std::string& sequence : sequences) {
    // The 'b' at the end shows that decoding is back in plain text after the sequence; a decoder
    // still waiting for a byte would swallow it.
    const std::string stream = "a" + sequence + "b";
    CTelnetCodec whole;
    Feed(whole, stream, ONLINE);
    const std::string text = Text(whole);
    const std::string replies = Replies(whole);
    ASSERT_EQ(text.front(), 'a');
    ASSERT_EQ(text.back(), 'b');
    for (std::size_t cut1 = 0; cut1 <= stream.size(); ++cut1) {
      for (std::size_t cut2 = cut1; cut2 <= stream.size(); ++cut2) {
        CTelnetCodec split;
        std::string gotText;
        std::string gotReplies;
        for (const std::string& part :
             {stream.substr(0, cut1), stream.substr(cut1, cut2 - cut1), stream.substr(cut2)}) {
          Feed(split, part, ONLINE);
          gotText += Text(split);
          gotReplies += Replies(split);
        }
        ASSERT_EQ(gotText, text) << "cut at " << cut1 << " and " << cut2;
        ASSERT_EQ(gotReplies, replies) << "cut at " << cut1 << " and " << cut2;
        // Equal replies do not prove equal records, so these are compared one by one.
        for (int o = 0; o <= TELNET_LAST_RECORDED_OPTION; ++o)
          ASSERT_EQ(split.GetOptionRecord(static_cast<std::uint8_t>(o)),
                    whole.GetOptionRecord(static_cast<std::uint8_t>(o)));
      }
    }
  }
}

// Garbage: every byte value after IAC, and random-looking noise fed in small
// pieces, never overflow the buffers and never yield a NUL in the text or a
// malformed reply.
TEST(TelnetCodec, GarbageStaysInsideTheBuffers) {
  CTelnetCodec codec;
  // A fixed start value, so the noise is the same in every run and a failure can be repeated.
  std::uint32_t x = 12345;
  std::string noise;
  // The third byte varies with the second. For c = 0xA5 it is 0xFF, so it begins a sequence of its
  // own and pairs with the IAC of the next triple.
  for (int c = 0; c < 256; ++c) noise += std::string{IAC, static_cast<char>(c), static_cast<char>(c ^ 0x5A)};
  for (int i = 0; i < 4000; ++i) {
    x = x * 1103515245u + 12345u;
    // About a third of the noise is 0xFF, far more than evenly spread bytes would hold, so
    // sequences start and break off often.
    noise.push_back(static_cast<char>((x >> 16) % 3 == 0 ? 0xFF : (x >> 8) & 0xFF));
  }
  std::size_t at = 0;
  int state = CONNECTED;
  while (at < noise.size()) {
    x = x * 1103515245u + 12345u;
    const std::size_t n = (x >> 16) % 120;  // also more than a batch
    const std::string part = noise.substr(at, n);
    // The codec reads at most 80 bytes, so the rest is offered again: of a part of 119 bytes, 39
    // come back with the next one. A part of 0 bytes moves nothing, but the next round draws a new
    // length.
    at += std::min<std::size_t>(n, TELNET_BATCH_SIZE);
    Feed(codec, part, state);
    state = ONLINE;
    ASSERT_LE(codec.GetTextCount(), TELNET_BATCH_SIZE);
    ASSERT_EQ(Text(codec).find('\0'), std::string::npos);
    const std::string replies = Replies(codec);
    ASSERT_LE(replies.size(), static_cast<std::size_t>(TELNET_REPLY_SIZE));
    ASSERT_EQ(replies.size() % 3, 0u);
    for (std::size_t i = 0; i < replies.size(); i += 3) {
      ASSERT_EQ(replies[i], IAC);
      ASSERT_TRUE(replies[i + 1] == WILL || replies[i + 1] == WONT || replies[i + 1] == DO || replies[i + 1] == DONT);
    }
  }
  // A null pointer counts as an empty batch even with a length of 10, and so does a negative
  // length; neither leaves text.
  codec.Decode(nullptr, 10, ONLINE);
  EXPECT_EQ(codec.GetTextCount(), 0);
  codec.Decode(reinterpret_cast<const std::uint8_t*>("abc"), -1, ONLINE);
  EXPECT_EQ(codec.GetTextCount(), 0);
}

TEST(TelnetCodec, OpeningBlockAndOptionRecords) {
  // The opening block is the DO 3 that the option records start from: option 3 is on record as DO
  // before anything has been received.
  const std::uint8_t* opening = CTelnetCodec::GetOpeningBlock();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(opening), TELNET_OPENING_BLOCK_SIZE), Cmd(DO, 3));

  CTelnetCodec codec;
  for (int o = 0; o <= 38; ++o)
    EXPECT_EQ(codec.GetOptionRecord(static_cast<std::uint8_t>(o)), o == 3 ? TELNET_DO : TELNET_NO_RECORD);
  Feed(codec, Cmd(WONT, 1) + Cmd(DO, 24) + Cmd(DO, 60), ONLINE);
  EXPECT_EQ(codec.GetOptionRecord(1), TELNET_WONT);  // the command received, not the reply
  EXPECT_EQ(codec.GetOptionRecord(24), TELNET_DO);
  // Option 60 lies above the last recorded option, 38, so it has no record even after a DO.
  EXPECT_EQ(codec.GetOptionRecord(60), TELNET_NO_RECORD);
  EXPECT_EQ(codec.GetOptionRecord(255), TELNET_NO_RECORD);
  // Not answered, not recorded.
  Feed(codec, Cmd(WILL, 5), TELNET_CONNECTING);
  EXPECT_EQ(codec.GetOptionRecord(5), TELNET_NO_RECORD);
}

TEST(TelnetCodec, ANewConnectionForgetsACutSequence) {
  CTelnetCodec codec;
  Feed(codec, {'a', IAC, WILL}, ONLINE);
  // Without this call the 1 would be taken as the option of the carried IAC WILL: the text would
  // be "b" and the reply DO 1. After it both bytes are plain text.
  codec.ForgetCutSequence();
  Feed(codec, {1, 'b'}, ONLINE);
  EXPECT_EQ(Text(codec), std::string({1, 'b'}));
  EXPECT_EQ(Replies(codec), "");
}

}  // namespace
