"""Reads what `zb-firmcast-cli report` wrote with readers nobody here wrote,
and holds it against the report lines themselves (read here with Python's
json): the HTML page in headless Chromium, driven over the DevTools protocol
on a pipe (every request the page makes is recorded), the JUnit file with
junitparser, the inventory with Python's csv and json, and the routers' own
state files (the simulated routers' --state).

report_readers_check.py --chromium PATH --work DIR --html FILE --screenshot FILE --reports FILE...
Exits 1 with every disagreement listed."""

import argparse
import base64
import csv
import json
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import time

from junitparser import Error, Failure, JUnitXml, Skipped

BUILT_IN = "3.02.15"
DONE = {"ok", "skipped", "verified"}
FAILED = {"failed", "refused", "not-verified", "verify-timeout", "verify-unknown"}
ERRORS = {"interrupted", "timeout"}

problems = []


def expect(condition, what):
    if not condition:
        problems.append(what)


# ---- the report lines, as this reader sees them -------------------------------

def read_lines(paths):
    lines = []
    for path in paths:
        with open(path, encoding="utf-8") as f:
            lines += [json.loads(text) for text in f if text.strip()]
    return lines


def routers_from(lines):
    """Per router: its latest upgrade line (else its latest check), its
    upgrade lines, and the revision it was last seen with."""
    routers = {}
    for line in sorted(lines, key=lambda l: l["ended"]):
        r = routers.setdefault(line["address"], {"runs": [], "check": None, "seen": None})
        if "plan" in line:
            r["check"] = line
            if line.get("revision"):
                r["seen"] = (line["ended"], line["revision"])
            continue
        r["runs"].append(line)
        if line.get("revision_after"):
            seen = (line["ended"], line["revision_after"])
        elif line.get("revision_before"):
            seen = (line.get("phases", {}).get("console", {}).get("ended", line["started"]), line["revision_before"])
        else:
            seen = None
        if seen and (r["seen"] is None or seen[0] >= r["seen"][0]):
            r["seen"] = seen
    for r in routers.values():
        r["word"] = r["runs"][-1] if r["runs"] else r["check"]
        r["site"] = next((l["site"] for l in reversed(r["runs"] + ([r["check"]] if r["check"] else [])) if l.get("site")), None)
    return routers


# ---- Chromium over the DevTools protocol on a pipe -----------------------------

class Browser:
    """Chromium with --remote-debugging-pipe: commands on its fd 3, answers
    and events on its fd 4 (here its standard input and output), each a JSON
    object ended by a NUL."""

    def __init__(self, chromium, profile, log):
        flags = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync", "--user-data-dir=" + profile,
                 "--remote-debugging-pipe", "--window-size=1280,900", "about:blank"]
        if os.geteuid() == 0:
            flags.append("--no-sandbox")
        self.proc = subprocess.Popen(["sh", "-c", 'exec "$@" 3<&0 4>&1 </dev/null >/dev/null', "sh", chromium] + flags,
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=log)
        self.next_id = 0
        self.buffer = b""
        self.events = []

    def _read_message(self, deadline):
        while b"\0" not in self.buffer:
            if time.monotonic() > deadline:
                raise TimeoutError("no answer from Chromium")
            chunk = os.read(self.proc.stdout.fileno(), 65536)
            if not chunk:
                raise EOFError("Chromium ended")
            self.buffer += chunk
        message, self.buffer = self.buffer.split(b"\0", 1)
        return json.loads(message)

    def send(self, method, params=None, session=None, timeout=20):
        self.next_id += 1
        command = {"id": self.next_id, "method": method, "params": params or {}}
        if session:
            command["sessionId"] = session
        self.proc.stdin.write(json.dumps(command).encode() + b"\0")
        self.proc.stdin.flush()
        deadline = time.monotonic() + timeout
        while True:
            message = self._read_message(deadline)
            if message.get("id") == self.next_id:
                if "error" in message:
                    raise RuntimeError(f"{method}: {message['error']}")
                return message.get("result", {})
            self.events.append(message)

    def wait_event(self, method, session, timeout=20):
        deadline = time.monotonic() + timeout
        while True:
            for i, event in enumerate(self.events):
                if event.get("method") == method and event.get("sessionId") == session:
                    return self.events.pop(i)
            self.events.append(self._read_message(deadline))

    def close(self):
        try:
            self.send("Browser.close", timeout=5)
        except Exception:
            pass
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()


class Page:
    def __init__(self, browser):
        self.browser = browser
        target = browser.send("Target.createTarget", {"url": "about:blank"})
        self.session = browser.send("Target.attachToTarget", {"targetId": target["targetId"], "flatten": True})["sessionId"]
        for domain in ("Page", "Network", "Runtime", "Log"):
            self.send(domain + ".enable")

    def send(self, method, params=None):
        return self.browser.send(method, params, self.session)

    def open(self, url):
        """Loads url; returns every URL the page asked for while it loaded."""
        self.browser.events = [e for e in self.browser.events if e.get("sessionId") != self.session]
        self.send("Page.navigate", {"url": url})
        self.browser.wait_event("Page.loadEventFired", self.session)
        self.evaluate("new Promise(r => setTimeout(r, 200))")  # anything the page starts late
        return self.requests()

    def requests(self):
        return [e["params"]["request"]["url"] for e in self.browser.events
                if e.get("sessionId") == self.session and e.get("method") == "Network.requestWillBeSent"]

    def log_entries(self):
        return [e["params"]["entry"] for e in self.browser.events
                if e.get("sessionId") == self.session and e.get("method") == "Log.entryAdded"]

    def evaluate(self, expression):
        result = self.send("Runtime.evaluate", {"expression": expression, "returnByValue": True, "awaitPromise": True})
        if "exceptionDetails" in result:
            raise RuntimeError(f"{expression[:60]}...: {result['exceptionDetails']}")
        return result["result"].get("value")

    def press_enter(self):
        for kind in ("rawKeyDown", "char", "keyUp"):
            params = {"type": kind, "key": "Enter", "code": "Enter", "windowsVirtualKeyCode": 13}
            if kind == "char":
                params["text"] = "\r"
            self.send("Input.dispatchKeyEvent", params)

    def screenshot(self, path):
        height = self.evaluate("Math.ceil(document.documentElement.scrollHeight)")
        self.send("Emulation.setDeviceMetricsOverride", {"width": 1280, "height": min(height, 16000),
                                                         "deviceScaleFactor": 1, "mobile": False})
        png = self.send("Page.captureScreenshot", {"format": "png"})["data"]
        pathlib.Path(path).write_bytes(base64.b64decode(png))


# What the page shows, read from its DOM.
READ_PAGE = """(() => {
  const rows = sel => Array.from(document.querySelectorAll(sel));
  const cell = (tr, i) => tr.cells[i].textContent.trim();
  return {
    lang: document.documentElement.lang,
    csp: (document.querySelector('meta[http-equiv="Content-Security-Policy"]') || {}).content || "",
    external: rows('[src], link[href], object, embed, iframe, base').length +
              rows('a[href]').filter(a => !a.getAttribute('href').startsWith('#')).length,
    scriptRan: !document.getElementById('routers-filters').hidden,
    styled: getComputedStyle(document.querySelector('table')).borderCollapse === 'collapse',
    counts: Object.fromEntries(rows('#count-results tbody tr').map(tr => [tr.dataset.result, Number(cell(tr, 2))])),
    plans: Object.fromEntries(rows('#count-plans tbody tr').map(tr => [tr.dataset.plan, Number(cell(tr, 2))])),
    sites: Object.fromEntries(rows('#count-sites tbody tr').map(tr => [tr.dataset.site, Number(cell(tr, 1))])),
    table: rows('#routers-table tbody tr').map(tr => ({address: tr.dataset.address, result: tr.dataset.result,
                                                       resultText: cell(tr, 2), site: cell(tr, 1)})),
    timeline: Object.fromEntries(rows('svg.timeline g.router').map(g =>
        [g.dataset.address, g.querySelectorAll('rect[class^="ph-"], circle.left-out').length])),
    svgLabel: (() => { const svg = document.querySelector('svg.timeline');
                       return svg.getAttribute('role') + ' ' + svg.querySelector('title').textContent.length + ' ' +
                              svg.querySelector('desc').textContent.length; })(),
    stops: rows('svg.timeline g.stop').map(g => g.dataset.cause),
    failures: rows('#failures-table tbody tr').map(tr => tr.dataset.address),
    headers: rows('#routers-table thead th').map(th => th.getAttribute('scope')),
  };
})()"""


def check_page(page, html, routers):
    url = pathlib.Path(html).resolve().as_uri()
    asked = page.open(url)
    expect(asked == [url], f"the page asked for more than its file: {asked}")
    security = [e for e in page.log_entries() if e.get("source") == "security" or "Content Security Policy" in e.get("text", "")]
    expect(not security, f"the browser reported a policy violation: {security}")
    shown = page.evaluate(READ_PAGE)
    expect(shown["lang"] in ("ja", "en"), f"lang {shown['lang']!r}")
    expect("default-src 'none'" in shown["csp"] and "'unsafe-inline'" not in shown["csp"], f"CSP {shown['csp']!r}")
    expect(shown["external"] == 0, "the page references something beyond itself")
    expect(shown["scriptRan"], "the inline script did not run (its hash, or the policy)")
    expect(shown["styled"], "the inline style was not applied (its hash, or the policy)")
    expect(set(shown["headers"]) == {"col"}, f"table headers without scope: {shown['headers']}")
    expect(shown["svgLabel"].startswith("img ") and " 0" not in shown["svgLabel"], f"the chart's text: {shown['svgLabel']}")

    words = {a: r["word"] for a, r in routers.items()}
    counts = {}
    for word in words.values():
        counts[word["result"]] = counts.get(word["result"], 0) + 1
    expect(shown["counts"] == counts, f"counts {shown['counts']} != lines {counts}")
    plans = {}
    for r in routers.values():
        if r["check"] and r["check"].get("plan"):
            plans[r["check"]["plan"]] = plans.get(r["check"]["plan"], 0) + 1
    expect(shown["plans"] == plans, f"plans {shown['plans']} != lines {plans}")
    sites = {}
    for r in routers.values():
        sites[r["site"] or ""] = sites.get(r["site"] or "", 0) + 1
    expect(shown["sites"] == sites, f"sites {shown['sites']} != lines {sites}")

    table = {row["address"]: row for row in shown["table"]}
    expect(len(shown["table"]) == len(routers) and set(table) == set(routers), "the table's routers are not the lines'")
    for address, r in routers.items():
        row = table.get(address)
        if row is None:
            continue
        expect(row["result"] == r["word"]["result"] == row["resultText"], f"{address}: table says {row}, lines {r['word']['result']}")
        expect(row["site"] == (r["site"] or "-"), f"{address}: site {row['site']!r}")
        drawn = shown["timeline"].get(address, 0)
        expect(drawn >= max(1, len(r["runs"])), f"{address}: {drawn} shapes on the timeline for {len(r['runs'])} runs")
    expect(set(shown["timeline"]) == set(routers), "a router has no row on the timeline")
    left_out = any(l.get("phase") == "not-started" for r in routers.values() for l in r["runs"])
    expect(("interrupt" in shown["stops"]) == left_out, f"stops marked: {shown['stops']}")
    failed = {a for a, w in words.items() if w["result"] in FAILED | ERRORS}
    expect(set(shown["failures"]) == failed, f"failures {sorted(shown['failures'])} != {sorted(failed)}")

    # A dark theme where the reader asks for one; on paper, black on white
    # without the navigation and the filters.
    def luminance(rgb):
        r, g, b = (int(v) for v in rgb[rgb.index("(") + 1:rgb.index(")")].split(",")[:3])
        return (0.2126 * r + 0.7152 * g + 0.0722 * b) / 255
    colours = "[getComputedStyle(document.documentElement).backgroundColor, getComputedStyle(document.body).color, " \
              "getComputedStyle(document.querySelector('nav')).display, " \
              "getComputedStyle(document.getElementById('routers-filters')).display]"
    page.send("Emulation.setEmulatedMedia", {"features": [{"name": "prefers-color-scheme", "value": "dark"}]})
    dark = page.evaluate(colours)
    expect(luminance(dark[0]) < 0.2 and luminance(dark[1]) > 0.7, f"dark theme: {dark}")
    page.send("Emulation.setEmulatedMedia", {"media": "print", "features": [{"name": "prefers-color-scheme", "value": "dark"}]})
    paper = page.evaluate(colours)
    expect(luminance(paper[0]) > 0.95 and luminance(paper[1]) < 0.2 and paper[2:] == ["none", "none"], f"printed: {paper}")
    page.send("Emulation.setEmulatedMedia", {"media": "", "features": []})

    # Sorting by keyboard: Enter on the address column's heading, twice.
    page.evaluate("document.querySelector('#routers-table thead th button').focus()")
    page.press_enter()
    page.press_enter()
    order = page.evaluate("""(() => ({sort: document.querySelector('#routers-table thead th').getAttribute('aria-sort'),
        first: document.querySelector('#routers-table tbody tr').dataset.address}))()""")
    highest = max(routers, key=lambda a: tuple(int(p) for p in a.split(".")))
    expect(order == {"sort": "descending", "first": highest}, f"sorted by address twice: {order}")
    # Filtering: only the failed ones, then a text.
    visible = page.evaluate("""(() => {
        document.querySelectorAll('#routers-filters input[type=checkbox]').forEach(b => {
          b.checked = b.value === 'failed'; b.dispatchEvent(new Event('change')); });
        return [Array.from(document.querySelectorAll('#routers-table tbody tr')).filter(r => !r.hidden).length,
                document.getElementById('routers-shown').textContent];
      })()""")
    expect(visible[0] == counts.get("failed", 0) and str(visible[0]) in visible[1], f"filtered to failed: {visible}")
    page.evaluate("""(() => { document.querySelectorAll('#routers-filters input[type=checkbox]').forEach(b => {
          b.checked = true; b.dispatchEvent(new Event('change')); }); })()""")


def check_recorder(page, work):
    """The recorder sees a request when a page makes one: a page of this
    test's own that asks the loopback for an image."""
    control = pathlib.Path(work) / "control.html"
    control.write_text('<!DOCTYPE html><title>x</title><img src="http://127.0.0.1:9/x.png">')
    asked = page.open(control.resolve().as_uri())
    expect("http://127.0.0.1:9/x.png" in asked, f"the request recorder missed a request: {asked}")


# ---- JUnit, the inventory, the routers' state ---------------------------------

def check_junit(path, routers):
    xml = JUnitXml.fromfile(path)
    seen = {}
    for suite in xml:
        for case in suite:
            results = case.result if isinstance(case.result, list) else [case.result] if case.result else []
            kind = "passed"
            for result in results:
                kind = "failure" if isinstance(result, Failure) else "error" if isinstance(result, Error) else \
                       "skipped" if isinstance(result, Skipped) else kind
            seen[case.name] = (suite.name, kind, results)
    expect(set(seen) == set(routers), "JUnit's test cases are not the routers")
    for address, r in routers.items():
        if address not in seen:
            continue
        suite, kind, results = seen[address]
        result = r["word"]["result"]
        wanted = "skipped" if result == "skipped" else "failure" if result in FAILED else "error" if result in ERRORS else "passed"
        expect(kind == wanted, f"JUnit {address}: {kind}, the line says {result}")
        expect(suite == (r["site"] or "(no site)"), f"JUnit {address} in suite {suite!r}")
        if kind == "failure":
            code = str(r["word"]["code"])
            expect(code in (results[0].message or "") and r["word"]["message"] in (results[0].message or ""),
                   f"JUnit {address}: failure message {results[0].message!r}")
    totals = {"failure": 0, "error": 0, "skipped": 0}
    for _, kind, _ in seen.values():
        if kind in totals:
            totals[kind] += 1
    expect((sum(s.failures for s in xml), sum(s.errors for s in xml), sum(s.skipped for s in xml)) ==
           (totals["failure"], totals["error"], totals["skipped"]), "JUnit suite counts disagree with the cases")


def old_revision_routers(routers):
    return {a for a, r in routers.items() if r["seen"] is None or r["seen"][1] != BUILT_IN}


def check_inventory(work, routers):
    raw = (pathlib.Path(work) / "inventory.csv").read_bytes()
    expect(raw.count(b"\r\n") == len(routers) + 1 and b"\n" not in raw.replace(b"\r\n", b""), "CSV line ends are not CR LF")
    with open(pathlib.Path(work) / "inventory.csv", newline="", encoding="utf-8") as f:
        rows = list(csv.DictReader(f))
    with open(pathlib.Path(work) / "inventory.json", encoding="utf-8") as f:
        objects = json.load(f)
    old = old_revision_routers(routers)
    expect({row["address"] for row in rows if row["built_in"] != "yes"} == old,
           f"CSV: still on the old revision {sorted(row['address'] for row in rows if row['built_in'] != 'yes')}, lines {sorted(old)}")
    expect({o["address"] for o in objects if o["built_in"] is not True} == old, "JSON: the old revision's routers differ")
    for row in rows:
        r = routers[row["address"]]
        expect(row["revision"] == (r["seen"][1] if r["seen"] else ""), f"CSV {row['address']}: revision {row['revision']!r}")
        expect(row["result"] == r["word"]["result"], f"CSV {row['address']}: result {row['result']}")
        expect(row["site"] == (r["site"] or ""), f"CSV {row['address']}: site {row['site']!r}")
        # The router's own word on its TFTP host.
        state = dict(line.split("=", 1) for line in (pathlib.Path(work) / (row["address"] + ".state")).read_text().split())
        if row["trusts_this_pc"] != "unknown":
            expect((row["trusts_this_pc"] == "yes") == (state["tftp_host"] == "127.0.0.1"),
                   f"{row['address']}: inventory trusts {row['trusts_this_pc']}, the router's TFTP host is {state['tftp_host']}")
        if row["built_in"] == "yes":
            expect(state["revision"] == BUILT_IN, f"{row['address']}: on the built-in revision, the router says {state['revision']}")
    # A router that failed at the console in the resume keeps the revision its first run saw.
    for address, r in routers.items():
        if r["word"]["result"] == "failed" and r["word"].get("revision_before") is None and \
                any(l.get("revision_before") for l in r["runs"][:-1]):
            row = next(row for row in rows if row["address"] == address)
            expect(row["revision"] == r["runs"][0]["revision_before"] and row["built_in"] == "no",
                   f"{address}: last seen {row['revision']!r} after failing at the console")
            return
    problems.append("no router failed at the console after an earlier run saw its revision")


def main():
    args = argparse.ArgumentParser()
    args.add_argument("--chromium", required=True)
    args.add_argument("--work", required=True)
    args.add_argument("--html", required=True)
    args.add_argument("--screenshot", required=True)
    args.add_argument("--reports", nargs="+", required=True)
    a = args.parse_args()
    routers = routers_from(read_lines(a.reports))
    results = {r["word"]["result"] for r in routers.values()}
    for wanted in ("verified", "skipped", "refused", "failed", "verify-timeout", "interrupted"):
        expect(wanted in results, f"no router's latest word is {wanted}")

    check_junit(pathlib.Path(a.work) / "junit.xml", routers)
    check_inventory(a.work, routers)
    profile = tempfile.mkdtemp(prefix="chromium-", dir=a.work)
    with open(pathlib.Path(a.work) / "chromium.log", "wb") as log:
        browser = Browser(a.chromium, profile, log)
        try:
            page = Page(browser)
            check_page(page, a.html, routers)
            page.screenshot(a.screenshot)
            check_recorder(page, a.work)
        finally:
            browser.close()
            shutil.rmtree(profile, ignore_errors=True)
    for p in problems:
        print("FAIL:", p, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
