#!/usr/bin/python3
"""Reads what Orca spoke (its debug record) against the keys pressed and
the status lines the program showed, written down by
tests/app/orca_session.sh, and checks what a blind user hears.

    orca_speech_check.py <work dir> ja|en

Prints the time line (speech, keys, status lines) and one line a failure.
"""
import datetime
import re
import sys

WORK, LANGUAGE = sys.argv[1], sys.argv[2]
PASSWORD = "wkqzhjvxy"
# How long after the status line shows a text Orca may take to speak it.
PROMPT = 5.0

if LANGUAGE == "en":
    NO_REPLY = "No reply from the router."
    HINT = "Please check the cable between the router"
    BOX = "Invalid password."
    PASSWORD_NAME = "Password"
    STATUS = ["Preparing the transfer...", "Sending the file...", "Writing to the flash ROM..."]
    RESULT = "The transfer completed successfully."
else:
    NO_REPLY = "ﾙｰﾀからの応答がありません"
    HINT = "ルータ／PC間のケーブルの接続とそれぞれの"
    BOX = "指定されたﾊﾟｽﾜｰﾄﾞが無効です"
    PASSWORD_NAME = "ﾊﾟｽﾜｰﾄﾞ"
    STATUS = ["転送の準備をしています...", "ファイルを送信しています...", "FROM に書き込みしています..."]
    RESULT = "転送は正常に終了しました"
FLASH = STATUS[-1]

failures = []


def fail(message):
    print("FAIL: " + message, flush=True)
    failures.append(message)


def seconds(stamp):
    t = datetime.datetime.strptime(stamp[:15], "%H:%M:%S.%f")
    return t.hour * 3600 + t.minute * 60 + t.second + t.microsecond / 1e6


# Orca's record: "HH:MM:SS.us - SPEECH OUTPUT: 'text'", perhaps followed by
# the voice ("{...}" or "[{...}]"); a text may go on over several lines.
SPOKEN = re.compile(r"(.*?)'( ?\[?\{.*)?$", re.S)
speech = []
with open(WORK + "/orca.log", encoding="utf-8", errors="replace") as record:
    pending = None
    for line in record:
        line = line.rstrip("\n")
        if pending is None:
            m = re.match(r"(\d\d:\d\d:\d\d\.\d+) - SPEECH OUTPUT: '(.*)$", line)
            if not m:
                continue
            pending = [seconds(m.group(1)), m.group(2)]
        else:
            pending[1] += "\n" + line
        m = SPOKEN.fullmatch(pending[1])
        if m:
            speech.append((pending[0], m.group(1)))
            pending = None

marks, keys = {}, []
with open(WORK + "/keys.log", encoding="utf-8") as log:
    for line in log:
        stamp, kind, what = line.rstrip("\n").split(" ", 2)
        if kind == "mark":
            marks[what] = seconds(stamp)
        else:
            keys.append((seconds(stamp), kind + " " + what))

shown = []  # (time, status line text)
with open(WORK + "/app.out", encoding="utf-8", errors="replace") as out:
    for line in out:
        m = re.match(r"(\d\d:\d\d:\d\d\.\d+) status: (.*)$", line.rstrip("\n"))
        if m:
            shown.append((seconds(m.group(1)), m.group(2)))

timeline = [(t, "speech  %r" % s) for t, s in speech] + [(t, "user    " + k) for t, k in keys] + \
           [(t, "mark    " + m) for m, t in marks.items()] + [(t, "status  " + s) for t, s in shown]
for t, what in sorted(timeline):
    print("%9.3f %s" % (t, what))
sys.stdout.flush()


def mark(name):
    if name not in marks:
        fail("the session did not reach '%s'" % name)
        return None
    return marks[name]


def said(start, end):
    """What Orca spoke from start to end (seconds)."""
    if start is None or end is None:
        return []
    return [(t, s) for t, s in speech if start <= t <= end]


def quiet(start, end):
    """No key was pressed from start to end."""
    return not any(start < t < end for t, _ in keys)


# The router check: its failure and the first hint, with no key pressed.
check_said = said(mark("check-shown"), mark("check-done"))
if not any(NO_REPLY in s for _, s in check_said):
    fail("the router check's failure %r was not spoken" % NO_REPLY)
if not any(HINT in s for _, s in check_said):
    fail("the router check's first hint %r was not spoken" % HINT)

# The first Tab into the password field: its name and role.
tabs = [t for t, k in keys if k == "key Tab" and marks.get("check-done", 1e9) + 1 < t]
if tabs:
    after_tab = said(tabs[0], tabs[0] + 3)
    if not any(PASSWORD_NAME in s and "password" in s.lower() for _, s in after_tab):
        fail("the first Tab into the password field spoke %s" % [s for _, s in after_tab])
else:
    fail("no Tab into the password field")

# The message box: its text once.
box_said = said(mark("box-asked"), mark("box-done"))
count = sum(s.count(BOX) for _, s in box_said)
if count != 1:
    fail("the message box's text was spoken %d times: %s" % (count, [s for _, s in box_said]))

# Nothing of the password.
for t, s in speech:
    text = s.strip()
    if PASSWORD in s or (len(text) == 1 and text in PASSWORD) or re.search("[%s]{3,}" % PASSWORD, text):
        fail("Orca spoke %r of the password at %.3f" % (s, t))

# The run: each status text once it shows, and the result, with no key
# pressed.
run_start, refused_at, run_end = mark("run-asked"), mark("refused-asked"), mark("run-done")
if run_start is not None and refused_at is not None:
    run_said = said(run_start, refused_at)
    for text in STATUS:
        if not any(text in s for _, s in run_said):
            fail("the status %r was not spoken during the run" % text)
    flash_shown = [t for t, s in shown if s == FLASH]
    if not flash_shown:
        fail("the status line never showed %r" % FLASH)
    elif not any(FLASH in s for _, s in said(flash_shown[0], flash_shown[0] + PROMPT)):
        fail("%r was not spoken within %g s of the status line showing it" % (FLASH, PROMPT))
    if not quiet(run_start + 0.5, refused_at):
        fail("a key was pressed during the run")
# Esc during the run: closing is refused, and said why (the status line).
refused_done = mark("refused-done")
if refused_at is not None and refused_done is not None:
    current = [s for t, s in shown if t <= refused_at]
    current = current[-1] if current else None
    if not current or not any(current in s for _, s in said(refused_at, refused_done)):
        fail("Esc during the run spoke no reason (status %r): %s" %
             (current, [s for _, s in said(refused_at, refused_done)]))
if refused_done is not None and run_end is not None:
    if not any(RESULT in s for _, s in said(refused_done - 3, run_end)):
        fail("the result %r was not spoken" % RESULT)
    if not quiet(refused_done - 3, run_end):
        fail("a key was pressed before the result")
if not any(s == RESULT for _, s in shown):
    fail("the run did not end with %r" % RESULT)

if failures:
    print("%d failure(s)" % len(failures))
    sys.exit(1)
print("PASS: Orca spoke the router check's failure and first hint, the password field's name and role, the message"
      " box once, the run's status texts (the flash write within %g s) and its result, and a reason when Esc was"
      " refused; nothing of the password" % PROMPT)
