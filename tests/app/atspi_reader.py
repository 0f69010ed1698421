#!/usr/bin/python3
"""A small screen reader: reads zb-firmcast through the accessibility bus
(AT-SPI), as Orca would, while xdotool types on the X display.

    atspi_reader.py <zb-firmcast> <work dir>

Run inside dbus-run-session (at-spi2-core's bus and registry start on
demand) on an X display of its own, in the program's current directory,
with the simulated router answering on 127.0.0.1 and one that refuses a
command of the check on the last used address, so that the router check
reports a failure at once and stays open.

Reads the router check, the main dialog, the About box and a message box,
checks the role, name and relations of every control, and during one
upgrade run collects the change events of the status line, the
percentage and the progress bar. Prints what it read, one line a control.
"""
import subprocess
import sys
import time
import warnings

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

# get_text_iface() and get_value_iface() are the calls Debian 12's python3-gi
# offers for these interfaces; it marks them deprecated.
warnings.filterwarnings("ignore", category=DeprecationWarning)

PROGRAM, WORK = sys.argv[1], sys.argv[2]
TITLE = "ZB-Firmcast <QUARNE ZBN30e Rev. 3.02.15>"
# The time one wait may take; each wait ends as soon as its condition holds.
LIMIT = 120.0

failures = []
events = []
app_proc = None


def fail(message):
    print("FAIL: " + message, flush=True)
    failures.append(message)


def check(condition, message):
    if not condition:
        fail(message)
    return condition


def pump(seconds=0.05):
    """Lets the accessibility library take the bus's messages (events)."""
    context = GLib.MainContext.default()
    end = time.monotonic() + seconds
    while True:
        while context.pending():
            context.iteration(False)
        if time.monotonic() >= end:
            return
        time.sleep(0.01)


def wait_for(what, probe, limit=LIMIT):
    """Polls probe() (pumping events between tries) until it returns a true
    value, and returns it; None when the time is up or the program ended."""
    end = time.monotonic() + limit
    while time.monotonic() < end:
        try:
            value = probe()
        except GLib.Error:
            value = None  # an object went away while it was read
        if value:
            return value
        if app_proc is not None and app_proc.poll() is not None:
            fail("the program ended (status %s) while waiting for %s" % (app_proc.returncode, what))
            return None
        pump(0.05)
    fail("timed out waiting for " + what)
    try:
        app = application()
        for window in children(app) if app is not None else []:
            print("  window now: " + describe(window), flush=True)
            for child in children(window):
                print("    " + describe(child), flush=True)
    except GLib.Error:
        pass
    return None


def key(*names):
    subprocess.run(["xdotool", "key", "--clearmodifiers", "--delay", "30", *names], check=True)


def typed(text):
    subprocess.run(["xdotool", "type", "--delay", "30", text], check=True)


def click(obj):
    """A left click in the middle of the control, where the reader says it
    is. Dialogs are closed with the mouse: Qt's AT-SPI bridge holds each key
    until the registry has seen it, and loses (leaks) a key whose window is
    gone by then, such as the release of the key that closed it."""
    r = obj.get_component_iface().get_extents(Atspi.CoordType.SCREEN)
    subprocess.run(["xdotool", "mousemove", "--sync", str(r.x + r.width // 2), str(r.y + r.height // 2),
                    "click", "1"], check=True)


def focused(obj):
    return obj is not None and states(obj).contains(Atspi.StateType.FOCUSED)


def focus_window(title):
    """Gives the X focus to the visible window of that title."""
    def probe():
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^%s$" % title.replace(".", "\\.")],
                               capture_output=True, text=True)
        ids = found.stdout.split()
        if len(ids) != 1:
            return None
        if subprocess.run(["xdotool", "windowfocus", "--sync", ids[0]], capture_output=True).returncode != 0:
            return None
        now = subprocess.run(["xdotool", "getwindowfocus"], capture_output=True, text=True).stdout.strip()
        return ids[0] if now == ids[0] else None
    return wait_for("the X focus on '%s'" % title, probe)


# --- reading the tree --------------------------------------------------------

def children(obj):
    return [c for c in (obj.get_child_at_index(i) for i in range(obj.get_child_count())) if c is not None]


def states(obj):
    return obj.get_state_set()


def showing(obj):
    return states(obj).contains(Atspi.StateType.SHOWING)


def text_of(obj):
    text = obj.get_text_iface()
    return text.get_text(0, -1) if text is not None else None


def characters(obj):
    return obj.get_text_iface().get_character_count()


def value_of(obj):
    value = obj.get_value_iface()
    return value.get_current_value() if value is not None else None


def targets(obj, relation):
    out = []
    for rel in obj.get_relation_set():
        if rel.get_relation_type() == relation:
            out += [rel.get_target(i) for i in range(rel.get_n_targets())]
    return out


def describe(obj):
    """One line: role, name and what else a reader announces."""
    line = "%s %r" % (obj.get_role_name(), obj.get_name())
    if obj.get_description():
        line += " description=%r" % obj.get_description()
    for t in targets(obj, Atspi.RelationType.LABELLED_BY):
        line += " labelled-by=%s %r" % (t.get_role_name(), t.get_name())
    text = text_of(obj)
    if text and obj.get_role() not in (Atspi.Role.LABEL, Atspi.Role.PUSH_BUTTON, Atspi.Role.CHECK_BOX):
        line += " text=%r" % text
    value = value_of(obj)
    if value is not None and obj.get_role() == Atspi.Role.PROGRESS_BAR:
        line += " value=%g" % value
    if not showing(obj):
        line += " (hidden)"
    return line


def print_window(window):
    print(describe(window))
    for child in children(window):
        print("  " + describe(child))
    sys.stdout.flush()


def application():
    desktop = Atspi.get_desktop(0)
    for app in children(desktop):
        if app is not None and app.get_name() == "zb-firmcast":
            app.set_cache_mask(Atspi.Cache.NONE)  # read what is there now, not what was
            return app
    return None


def window_named(name, role=None):
    app = application()
    if app is None:
        return None
    for window in children(app):
        if window.get_name() == name and showing(window) and (role is None or window.get_role() == role):
            return window
    return None


def child_by(window, role, name=None):
    for child in children(window):
        if child.get_role() == role and (name is None or child.get_name() == name):
            return child
    return None


def expect_control(window, role, name, labelled_by=None, text=None):
    """Checks one control: its role and name, and that it is labelled by the
    window's control labelled_by=(role, name) (a label or a frame), which
    has a label-for relation back to it."""
    control = child_by(window, role, name)
    if not check(control is not None, "%r: no %s named %r" % (window.get_name(), role.value_nick, name)):
        return None
    if labelled_by is not None:
        by = targets(control, Atspi.RelationType.LABELLED_BY)
        check(len(by) == 1 and by[0].get_role() == labelled_by[0] and by[0].get_name() == labelled_by[1],
              "%s %r is labelled by %s" % (role.value_nick, name, [(t.get_role_name(), t.get_name()) for t in by]))
        if by:
            back = targets(by[0], Atspi.RelationType.LABEL_FOR)
            check(any(t.get_role() == role and t.get_name() == name for t in back),
                  "%r is no label-for %r" % (by[0].get_name(), name))
    else:
        check(not targets(control, Atspi.RelationType.LABELLED_BY), "%s %r has a label" % (role.value_nick, name))
    if text is not None:
        check(text_of(control) == text, "%s %r shows %r, not %r" % (role.value_nick, name, text_of(control), text))
    return control


# --- events --------------------------------------------------------------------

def on_event(event):
    try:
        source = event.source
        data = event.any_data
        events.append((event.type, source.get_role(), source.get_name(), event.detail1,
                       data if isinstance(data, (str, int, float)) else None))
    except GLib.Error:
        events.append((event.type, None, None, event.detail1, None))


def events_of(kind, role, name):
    return [e for e in events if e[0].startswith(kind) and e[1] == role and e[2] == name]


# --- the session ---------------------------------------------------------------

Atspi.set_timeout(20000, 60000)  # the program answers between its steps, slower under a sanitizer
listener = Atspi.EventListener.new(on_event)
for kind in ("object:text-changed", "object:property-change:accessible-name",
             "object:property-change:accessible-value", "object:value-changed"):
    listener.register(kind)

out = open(WORK + "/app.out", "w")
app_proc = subprocess.Popen([PROGRAM], stdout=out, stderr=subprocess.STDOUT)

L, T, PT, CB, PB, BTN, CHK, PNL = (Atspi.Role.LABEL, Atspi.Role.TEXT, Atspi.Role.PASSWORD_TEXT, Atspi.Role.COMBO_BOX,
                                   Atspi.Role.PROGRESS_BAR, Atspi.Role.PUSH_BUTTON, Atspi.Role.CHECK_BOX,
                                   Atspi.Role.PANEL)
SEARCHING = "ルータを検索しています..."
REFUSED = "ﾙｰﾀからｴﾗｰｽﾃｰﾀｽを受け取りました"
HINT = ("ルータ／PC間のケーブルの接続とそれぞれの\nネットワークの設定及び、本ソフトウェアで指定\n"
        "している[ﾙｰﾀのｱﾄﾞﾚｽ]を確認してください。")

# 1. The router check: nothing answers at the last used address.
print("== router check", flush=True)
check_dialog = wait_for("the router check dialog", lambda: window_named(TITLE, Atspi.Role.DIALOG))
if check_dialog is not None:
    ok = wait_for("the router check to end (OK enabled)",
                  lambda: (b := child_by(check_dialog, BTN, "OK")) and states(b).contains(Atspi.StateType.ENABLED) and b)
    print_window(check_dialog)
    expect_control(check_dialog, L, REFUSED)
    expect_control(check_dialog, T, REFUSED, labelled_by=(L, REFUSED), text=HINT)
    check(len(children(check_dialog)) == 3, "the router check has %d controls" % len(children(check_dialog)))
    # The failure reached the reader: the status line's new text, and with it
    # the hint's name, changed; the hint's text changed.
    check(events_of("object:property-change:accessible-name", L, REFUSED),
          "no name change of the router check's status line")
    check(events_of("object:property-change:accessible-name", T, REFUSED), "no name change of the hint")
    check(any(e[4] and "ケーブル" in e[4] for e in events_of("object:text-changed:insert", T, REFUSED)),
          "no text change of the hint")
    focus_window(TITLE)
    key("Tab")  # to OK, the one tab stop
    wait_for("the focus on OK", lambda: focused(ok))
    click(ok)

# 2. The main dialog.
print("== main dialog", flush=True)
ADDRESS, PASSWORD, LOGIN_PASSWORD, ADMIN, PROGRESS = ("ﾙｰﾀのｱﾄﾞﾚｽ", "ﾊﾟｽﾜｰﾄﾞ", "ﾛｸﾞｲﾝﾊﾟｽﾜｰﾄﾞ", "管理者ﾊﾟｽﾜｰﾄﾞ",
                                                     "経過表示")
main = wait_for("the main dialog", lambda: (w := window_named(TITLE, Atspi.Role.DIALOG)) and child_by(w, CB) and w)
if main is None:
    app_proc.kill()
    sys.exit(1)
print_window(main)
expect_control(main, CB, ADDRESS, labelled_by=(L, ADDRESS))
expect_control(main, PT, PASSWORD, labelled_by=(L, PASSWORD))
expect_control(main, PT, ADMIN, labelled_by=(L, ADMIN))
status = expect_control(main, T, PROGRESS, labelled_by=(PNL, PROGRESS), text="")
percent = expect_control(main, T, "%", labelled_by=(L, "%"), text="0")
bar = expect_control(main, PB, PROGRESS, labelled_by=(PNL, PROGRESS))
check(bar is not None and value_of(bar) == 0, "the progress bar does not read 0")
for role, name in ((BTN, "実行(T)"), (BTN, "終了(E)"), (CHK, "ﾊﾟｽﾜｰﾄﾞを管理者ﾊﾟｽﾜｰﾄﾞと区別して指定する"),
                   (L, "%"), (PNL, PROGRESS)):
    expect_control(main, role, name)
check(len(children(main)) == 14, "the main dialog has %d controls" % len(children(main)))

# Ticking the check box renames the password field with its label. Each
# key waits until the reader sees the focus where the key goes.
focus_window(TITLE)
combo = child_by(main, CB, ADDRESS)
wait_for("the focus in the address field", lambda: any(focused(o) for o in [combo] + children(combo)))
login = child_by(main, PT, PASSWORD)
execute = child_by(main, BTN, "実行(T)")
separate = child_by(main, CHK)
for target in (login, execute, separate):
    key("Tab")
    wait_for("the focus on %s %r" % (target.get_role_name(), target.get_name()), lambda: focused(target))
key("space")
wait_for("the login password field's new name", lambda: child_by(main, PT, LOGIN_PASSWORD))
check(states(separate).contains(Atspi.StateType.CHECKED), "the check box is not checked")
expect_control(main, PT, LOGIN_PASSWORD, labelled_by=(L, LOGIN_PASSWORD))
check(events_of("object:property-change:accessible-name", PT, LOGIN_PASSWORD),
      "no name change of the login password field")
key("space")
wait_for("the password field's name back", lambda: child_by(main, PT, PASSWORD))

# 3. The About box (Alt+A, the system menu's item).
print("== About box", flush=True)
key("alt+a")
about = wait_for("the About box", lambda: window_named("ﾊﾞｰｼﾞｮﾝ情報 ZBFirmcast", Atspi.Role.DIALOG))
if about is not None:
    print_window(about)
    expect_control(about, T, "ZB-Firmcast Ver.", labelled_by=(L, "ZB-Firmcast Ver."), text="0.80b")
    expect_control(about, BTN, "OK")
    check(len(children(about)) == 6, "the About box has %d controls" % len(children(about)))
    click(child_by(about, BTN, "OK"))
    wait_for("the About box to close", lambda: window_named("ﾊﾞｰｼﾞｮﾝ情報 ZBFirmcast") is None)

# 4. A message box: a password of nine characters.
print("== message box", flush=True)
focus_window(TITLE)
field = login
for target in (execute, login):  # from the check box back to the login password field
    key("shift+Tab")
    wait_for("the focus on %s %r" % (target.get_role_name(), target.get_name()), lambda: focused(target))
typed("123456789")
# A reader gets no password text, only how many characters it has.
wait_for("nine characters in the password field", lambda: characters(field) == 9)
check(text_of(field) == "", "the password field gives away its text")
key("Return")
box = wait_for("the message box", lambda: window_named("ZB-Firmcast", Atspi.Role.ALERT))
if box is not None:
    print_window(box)
    # The text is the box's label, once: a description repeating it would
    # have a reader say it twice.
    check(box.get_description() == "", "the box's description is %r" % box.get_description())
    expect_control(box, L, "指定されたﾊﾟｽﾜｰﾄﾞが無効です")
    expect_control(box, BTN, "OK")
    click(child_by(box, BTN, "OK"))
    wait_for("the message box to close", lambda: window_named("ZB-Firmcast") is None)

# 5. One run: the address of the simulated router, no password.
print("== run", flush=True)
focus_window(TITLE)
wait_for("the focus back in the password field", lambda: focused(field))
key(*["BackSpace"] * 9)
wait_for("an empty password field", lambda: characters(field) == 0)
key("shift+Tab")
wait_for("the focus in the address field", lambda: any(focused(o) for o in [combo] + children(combo)))
key("End", *["BackSpace"] * 12)
typed("127.0.0.1")
del events[:]
key("Return")
wait_for("the end of the run", lambda: text_of(status) == "転送は正常に終了しました", limit=600)
wait_for("the last events", lambda: events_of("object:text-changed:insert", T, PROGRESS)
         and events_of("object:text-changed:insert", T, PROGRESS)[-1][4] == "転送は正常に終了しました"
         and events_of("object:text-changed:insert", T, "%")
         and events_of("object:text-changed:insert", T, "%")[-1][4] == "100")
print_window(main)
shown = [e[4] for e in events_of("object:text-changed:insert", T, PROGRESS)]
percents = [e[4] for e in events_of("object:text-changed:insert", T, "%")]
values = [e for e in events if e[0].startswith("object:property-change:accessible-value") and e[1] == PB]
print("status line events: %s" % shown)
print("percentage events: %d, last %s; progress bar value events: %d" % (len(percents), percents[-1:], len(values)))
for expected in ("転送の準備をしています...", "ファイルを送信しています...", "転送は正常に終了しました"):
    check(expected in shown, "no status event for %r" % expected)
# The percentage, a field without the focus, reports its text at most four
# times a second (a reader's event queue would overflow): its events rise
# to 100.
numbers = [int(p) for p in percents if p.isdigit()]
check(len(numbers) >= 2 and numbers == sorted(numbers) and numbers[-1] == 100,
      "the percentage events do not rise to 100: %s" % percents)
check(len(values) >= 10, "only %d value events of the progress bar" % len(values))
check(value_of(bar) == 100, "the progress bar reads %s at the end" % value_of(bar))
check(text_of(percent) == "100", "the percentage reads %r at the end" % text_of(percent))

# The end: a click on Exit (enabled again once the run is over).
exit_button = child_by(main, BTN, "終了(E)")
wait_for("Exit enabled", lambda: states(exit_button).contains(Atspi.StateType.ENABLED))
click(exit_button)
try:
    check(app_proc.wait(timeout=LIMIT) == 0, "the program ended with status %d" % app_proc.returncode)
except subprocess.TimeoutExpired:
    fail("the program did not end on Exit")
    app_proc.kill()
if failures:
    print("%d failure(s)" % len(failures))
    sys.exit(1)
print("PASS: roles, names and relations of the router check, the main dialog, the About box and a message box;"
      " the status, percentage and progress events of one run")
