#!/usr/bin/env python3
"""Writes the initial corpus of every fuzz target into fuzz/corpus/<target>/.

The inputs are the cases of the unit tests, put into each target's input
format (see the comment at the top of each fuzz/targets/*.cpp). Run it again
after changing a format; libFuzzer adds what it finds to a copy of these.
"""
import os
import socket
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))

# The inputs name router addresses. The generator only writes files, but like
# every tool of the project that names one, it runs in a private network
# namespace of its own where only loopback exists (tests/netns-run). What
# counts is the interfaces this process sees, not an environment variable.
def only_loopback():
    return [name for _, name in socket.if_nameindex()] == ["lo"]


if not only_loopback():
    if os.environ.get("FIRMCAST_CORPUS_IN_NETNS") == "1":
        sys.exit("make_initial_corpus: tests/netns-run gave no namespace with only loopback; nothing is written")
    os.environ["FIRMCAST_CORPUS_IN_NETNS"] = "1"
    netns_run = os.path.join(os.path.dirname(HERE), "tests", "netns-run")
    os.execv(netns_run, [netns_run, sys.executable, os.path.abspath(__file__)] + sys.argv[1:])

IAC, DONT, DO, WONT, WILL, SB, SE, NOP, GA = 255, 254, 253, 252, 251, 250, 240, 241, 249

SJIS_ERROR = b"\x83\x47\x83\x89\x81\x5b:"           # エラー:
SJIS_MORE = b"---\x82\xc2\x82\xc3\x82\xad---"       # ---つづく---
SJIS_LABEL = b"\x83\x41\x83\x4e\x83\x5a\x83\x58\x8b\x96\x89\xc2: "  # アクセス許可:
EUC_ERROR = b"\xa5\xa8\xa5\xe9\xa1\xbc:"
EUC_MORE = b"---\xa4\xc4\xa4\xc5\xa4\xaf---"
EUC_LABEL = b"\xa5\xa2\xa5\xaf\xa5\xbb\xa5\xb9\xb5\xf6\xb2\xc4: "


def cmd(c, o):
    return bytes([IAC, c, o])


def write(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


# --- telnet-batch: first-state byte (1 connected, 0 online), then batches
# of one length byte and that many bytes.
def batches(first, *parts):
    out = bytes([first])
    for p in parts:
        out += bytes([len(p)]) + p
    return out


STREAM = bytes([ord("a"), ord("b"), IAC, IAC, ord("c"), IAC, WILL, 1, IAC, NOP, ord("d"), IAC, DO, 39,
                ord("e"), IAC, SB, 24, 1, IAC, SE, ord("f"), IAC, DONT, 5, IAC, IAC])
write("telnet-batch", "first-batch-options", batches(1, cmd(WILL, 3) + cmd(WILL, 1) + cmd(WILL, 1) + cmd(DO, 24),
                                                     cmd(WILL, 1) + cmd(WILL, 3)))
write("telnet-batch", "nul-and-line-ends", batches(0, b"a\0b\r\n\0"))
write("telnet-batch", "accepted-and-refused", batches(0, cmd(WILL, 1) + cmd(WONT, 1) + cmd(DO, 1) + cmd(DONT, 1) +
                                                      cmd(DO, 3) + cmd(WILL, 5) + cmd(DONT, 5) + cmd(DO, 38)))
write("telnet-batch", "options-above-38", batches(1, cmd(DO, 39) + cmd(DO, 39) + cmd(WILL, 200) + cmd(DONT, 255)))
write("telnet-batch", "whole-stream", batches(0, STREAM))
write("telnet-batch", "cut-stream", batches(0, STREAM[:6], STREAM[6:7], STREAM[7:22], STREAM[22:]))
write("telnet-batch", "cut-iac", batches(0, b"a" + bytes([IAC]), bytes([IAC]) + b"b", bytes([IAC]), bytes([NOP, GA])))
write("telnet-batch", "greeting", batches(1, cmd(DO, 24) + cmd(DO, 32) + cmd(WILL, 3) + cmd(WILL, 1) + b"\r\n",
                                          b"Password: ", b"\r\nZBN30e Rev. 3.02.15\r\nmyrouter> "))
write("telnet-batch", "full-batches", batches(0, b"x" * 80, bytes([IAC]) * 80, b"y" * 79 + bytes([IAC]), bytes([IAC]) + b"z" * 79))

# --- console-reply: language, flags (bit 0 error flag, bits 1-2 prompt:
# 0 "> ", 1 "# ", 2 "myrouter# ", 3 given), command NUL [prompt NUL] reply.
ENGLISH, SJIS, EUC, OTHER = 0, 1, 2, 3


def reply(language, flags, command, text, prompt=None):
    out = bytes([language, flags]) + command + b"\0"
    if prompt is not None:
        out += prompt + b"\0"
    return out + text


write("console-reply", "english-error", reply(ENGLISH, 1 | 6, b"zbdummy\r",
                                              b"zbdummy\r\nError: unknown command\r\nmyrouter> ", b"myrouter> "))
write("console-reply", "sjis-error", reply(SJIS, 1, b"zbdummy\r", b"zbdummy\r\n" + SJIS_ERROR + b" zbdummy\r\n> "))
write("console-reply", "euc-error", reply(EUC, 1, b"zbdummy\r", b"zbdummy\r\n" + EUC_ERROR + b" zbdummy\r\n> "))
write("console-reply", "password", reply(SJIS, 1, b"", b"\r\nPassword: "))
write("console-reply", "password-and-error", reply(ENGLISH, 1, b"", b"Error: x\r\nPassword: > "))
write("console-reply", "pager", reply(ENGLISH, 0, b"show tftp\r", b"show tftp\r\nline\r\n---more---"))
write("console-reply", "sjis-pager", reply(SJIS, 0, b"show tftp\r", b"show tftp\r\n" + SJIS_MORE))
write("console-reply", "euc-pager", reply(EUC, 0, b"show tftp\r", b"show tftp\r\n" + EUC_MORE))
write("console-reply", "echo-holds-error", reply(ENGLISH, 1, b"Error:\r", b"Error:\r\nfine\r\n# ") )
for name, value in (("address", b"192.168.0.2"), ("none", b"NONE"), ("any", b"ANY")):
    write("console-reply", "english-host-" + name,
          reply(ENGLISH, 2 | 1, b"show tftp\r", b"show tftp\r\nPermitted host: " + value + b"\r\nmyrouter# "))
write("console-reply", "sjis-host", reply(SJIS, 2, b"show tftp\r", b"show tftp\r\n" + SJIS_LABEL + b"192.168.0.2\r\n# "))
write("console-reply", "euc-host", reply(EUC, 2, b"show tftp\r", b"show tftp\r\n" + EUC_LABEL + b"10.0.0.1\r\n# "))
write("console-reply", "other-language-host", reply(OTHER, 2, b"show tftp\r", EUC_LABEL + b"ANY\r\n# "))
write("console-reply", "host-then-any", reply(ENGLISH, 2, b"show tftp\r",
                                              b"Permitted host: 192.168.0.2\r\nother: ANY\r\n# "))
write("console-reply", "long-host-word", reply(ENGLISH, 2, b"", b"Permitted host: \t " + b"9" * 300 + b"\r\n# "))
write("console-reply", "reply-2047", reply(ENGLISH, 0, b"", b"." * 2045 + b"> "))
write("console-reply", "reply-overflow", reply(ENGLISH, 0, b"", b"." * 2100 + b"> "))
write("console-reply", "telnet-in-reply", reply(ENGLISH, 0, b"", b"ab" + cmd(WILL, 1) + bytes([IAC, IAC]) + b"\0> "))

# --- sjis-euc: the text.
for name, text in (("ascii", b"Password:"), ("error", SJIS_ERROR), ("pager", SJIS_MORE), ("label", SJIS_LABEL),
                   ("half-width-katakana", bytes(range(0xA1, 0xE0))), ("user-defined-lead", b"\xf0\x40\xfc\xfc"),
                   ("bad-trail", b"\x83\x7f\x83\xfd\x83\x00x"), ("lead-at-end", b"ab\x83"),
                   ("euc-looks-like-sjis", b"\xe0\xa1\xef\xfe"), ("after-nul", b"\x83\x47\0\x83\x47")):
    write("sjis-euc", name, text)

# --- tftp-packets: current block (2 bytes), flags, datagram.


def packets(block, flags, datagram):
    return struct.pack(">HB", block, flags) + datagram


write("tftp-packets", "data-512", packets(1, 0, struct.pack(">HH", 3, 1) + bytes(range(256)) * 2))
write("tftp-packets", "data-empty", packets(0x781, 2, struct.pack(">HH", 3, 0x781)))
write("tftp-packets", "data-513", packets(1, 0, struct.pack(">HH", 3, 1) + b"x" * 513))
write("tftp-packets", "data-other-block", packets(2, 0, struct.pack(">HH", 3, 1) + b"x"))
write("tftp-packets", "ack", packets(0, 1, struct.pack(">HH", 4, 0)))
write("tftp-packets", "ack-long", packets(0, 1, struct.pack(">HH", 4, 0) + b"\0"))
write("tftp-packets", "error", packets(5, 3, struct.pack(">HH", 5, 3) + b"Disk full\0trailing"))
write("tftp-packets", "error-no-zero", packets(5, 3, struct.pack(">HH", 5, 0) + b"x"))
write("tftp-packets", "error-empty", packets(5, 3, struct.pack(">HH", 5, 0)))
write("tftp-packets", "oack", packets(1, 1, struct.pack(">H", 6) + b"tsize\0" + b"100\0"))
write("tftp-packets", "one-byte", packets(1, 0, b"\x03"))
write("tftp-packets", "long-suffix", packets(1, 1, b"s" * 1010))

# --- tftp-engine: flags, then operations (see tftp_engine.cpp):
# 0 step, 1 n steps, 2 datagram from the router, 3 from a foreign port or
# address, 4 ACK near the current block, 5 DATA for the current block,
# 6 ERROR, 7 time passes, 8 start again or fail, 9 answer 1 to 256 rounds.
STEP, STEPS, RAW, FOREIGN, ACK, DATA, ERROR, TIME, RESTART, ROUNDS = range(10)
write("tftp-engine", "write-all", bytes([0]) + bytes([ROUNDS, 255]) * 8)
# 1,920 answered rounds, then block 1,920 acknowledged by hand: the engine
# sends the empty final block, which goes unanswered five times.
TO_FINAL = bytes([0]) + bytes([ROUNDS, 255]) * 7 + bytes([ROUNDS, 127, STEPS, 1, ACK, 0, STEPS, 2])
write("tftp-engine", "write-flash-wait", TO_FINAL + bytes([TIME, 1, STEPS, 3]) * 5 + bytes([TIME, 2, STEPS, 3]))
write("tftp-engine", "write-final-late", TO_FINAL + bytes([TIME, 1, STEPS, 3]) * 5 + bytes([TIME, 0, STEP, ACK, 0, STEPS, 4]))
write("tftp-engine", "write-no-answer", bytes([0, STEPS, 3]) + bytes([TIME, 1, STEPS, 2]) * 6)
write("tftp-engine", "write-duplicate-ack", bytes([0, STEPS, 3, ACK, 0, STEP, ACK, 0xE0, STEP, TIME, 1, STEPS, 3]))
write("tftp-engine", "write-router-error", bytes([0, STEPS, 3, ACK, 0, STEPS, 2, ERROR, 1, 9]) + b"Disk full" +
      bytes([STEPS, 5]))
write("tftp-engine", "write-foreign", bytes([0, STEPS, 3, FOREIGN, 9, 0, 4, 0, 0, FOREIGN, 8, 0, 4, 0, 0, STEPS, 3]))
write("tftp-engine", "write-raw", bytes([0, STEPS, 3, RAW, 0, 4, 0, 4, 0, 0, STEPS, 3, RAW, 0, 0, STEP]))
write("tftp-engine", "write-restart", bytes([0, STEPS, 3, RESTART, 1, RESTART, 0, STEPS, 5, RESTART, 1, ROUNDS, 31]))
write("tftp-engine", "read-config", bytes([1 | 4, ROUNDS, 23]))
write("tftp-engine", "read-without-save-path", bytes([1, ROUNDS, 23]))
write("tftp-engine", "read-exec-saved", bytes([1 | 2 | 4, STEPS, 3, DATA, 128, STEPS, 2, DATA, 100, STEPS, 4]))
write("tftp-engine", "read-out-of-memory", bytes([1 | (2 << 3), ROUNDS, 23, STEPS, 6]))
write("tftp-engine", "read-no-answer", bytes([1, STEPS, 3]) + bytes([TIME, 1, STEPS, 2]) * 6)
write("tftp-engine", "read-error", bytes([1, STEPS, 3, DATA, 128, STEPS, 2, ERROR, 0, 4]) + b"nope" + bytes([STEPS, 4]))

# --- settings-file: the file's bytes.


def enc(s):
    n = len(s)
    if n < 255:
        return bytes([n]) + s
    if n < 65534:
        return b"\xff" + struct.pack("<H", n) + s
    return b"\xff\xff\xff" + struct.pack("<I", n) + s


DEFAULT = enc(b"192.168.0.1") + b"\0" * 9 + enc(b"192.168.0.1")
write("settings-file", "default", DEFAULT)
write("settings-file", "long-forms", enc(b"a" * 254) + enc(b"b" * 255) + b"\0" * 8 + enc(b"10.0.0.1"))
write("settings-file", "wide", b"\xff\xfe\xff\x03" + "ルータ".encode("utf-16-le") + b"\0" * 10)
write("settings-file", "wide-lone-surrogate", b"\xff\xfe\xff\x01\x00\xd8" + b"\0" * 10)
write("settings-file", "cut-short", DEFAULT[:20])
write("settings-file", "length-past-end", b"\xff\xff\xff\xff\xff\xff\x7f" + b"x" * 10)
write("settings-file", "more-than-eleven", DEFAULT + enc(b"extra") * 3)
write("settings-file", "wide-empty", b"\xff\xfe\xff" + b"\0" * 4)
write("settings-file", "across-buffer", enc(b"c" * 4090) + b"\0" * 9 + enc(b"d" * 300))
