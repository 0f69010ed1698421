// The fuzz entry points. Each takes one input of arbitrary bytes, drives one
// piece of code that reads outside input, checks its invariants (aborting
// when one breaks) and returns 0. libFuzzer calls them through
// fuzz/libfuzzer_entry.cpp; the replay test calls them on every file of
// fuzz/corpus/<target>/ and fuzz/regressions/<target>/.
#pragma once

#include <cstddef>
#include <cstdint>

// TELNET batch processing over batch splits chosen by the input.
int FuzzTelnetBatch(const std::uint8_t* data, std::size_t size);
// Console replies: prompt recognition and the TFTP host setting.
int FuzzConsoleReply(const std::uint8_t* data, std::size_t size);
// Shift_JIS to EUC-JP conversion against a pair-wise reference.
int FuzzSjisEuc(const std::uint8_t* data, std::size_t size);
// Classification of one TFTP datagram.
int FuzzTftpPackets(const std::uint8_t* data, std::size_t size);
// The TFTP engine fed datagram sequences through its socket on loopback.
int FuzzTftpEngine(const std::uint8_t* data, std::size_t size);
// The settings file decoder, from memory and from a file.
int FuzzSettingsFile(const std::uint8_t* data, std::size_t size);

// The targets by name, as the corpus folders are named.
struct FuzzTarget {
  const char* name;
  int (*entry)(const std::uint8_t*, std::size_t);
};
inline constexpr FuzzTarget FUZZ_TARGETS[] = {
    {"telnet-batch", FuzzTelnetBatch},   {"console-reply", FuzzConsoleReply},
    {"sjis-euc", FuzzSjisEuc},           {"tftp-packets", FuzzTftpPackets},
    {"tftp-engine", FuzzTftpEngine},     {"settings-file", FuzzSettingsFile},
};
