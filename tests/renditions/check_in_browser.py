"""Opens a built web site in Debian's headless Chromium, driven over the
DevTools protocol on a pipe (no network, nothing beyond Python's own
library): each page at 1280 and 390 pixels wide, a full-page screenshot of
each, whether it scrolls sideways, and what the index page's search box
shows as a reader types. Prints the findings as JSON.

usage: check_in_browser.py CHROMIUM SITE_DIR SCREENSHOT_DIR PROFILE_DIR PAGE..."""
import base64
import json
import os
import shlex
import subprocess
import sys
import time

chromium, site, shots, profile = sys.argv[1:5]
pages = sys.argv[5:]

to_browser_read, to_browser = os.pipe()
from_browser, from_browser_write = os.pipe()
flags = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
         "--disable-component-update", "--disable-sync", "--remote-debugging-pipe", "--user-data-dir=" + profile]
if os.geteuid() == 0:
    flags.append("--no-sandbox")  # the sandbox refuses to run as root
command = " ".join(shlex.quote(a) for a in [chromium] + flags)
command += f" 3<&{to_browser_read} 4>&{from_browser_write} 2>/dev/null"
browser = subprocess.Popen(["bash", "-c", command], pass_fds=(to_browser_read, from_browser_write))
os.close(to_browser_read)
os.close(from_browser_write)

pending = b""
events = []
next_id = 0


def read_message(deadline):
    global pending
    while b"\0" not in pending:
        if time.time() > deadline:
            raise TimeoutError("the browser did not answer")
        chunk = os.read(from_browser, 1 << 20)
        if not chunk:
            raise EOFError("the browser ended")
        pending += chunk
    message, pending = pending.split(b"\0", 1)
    return json.loads(message)


def call(method, session=None, **params):
    global next_id
    next_id += 1
    message = {"id": next_id, "method": method, "params": params}
    if session:
        message["sessionId"] = session
    os.write(to_browser, json.dumps(message).encode() + b"\0")
    deadline = time.time() + 60
    while True:
        reply = read_message(deadline)
        if reply.get("id") == next_id:
            if "error" in reply:
                raise RuntimeError(f"{method}: {reply['error']}")
            return reply.get("result", {})
        events.append(reply)


def wait_for(method, session):
    deadline = time.time() + 60
    while True:
        for i, event in enumerate(events):
            if event.get("method") == method and event.get("sessionId") == session:
                del events[i]
                return event
        events.append(read_message(deadline))


def evaluate(session, expression):
    result = call("Runtime.evaluate", session, expression=expression, returnByValue=True, awaitPromise=True)
    return result["result"].get("value")


def open_page(session, page, width):
    call("Emulation.setDeviceMetricsOverride", session, width=width, height=900, deviceScaleFactor=1,
         mobile=width < 600)
    call("Page.navigate", session, url="file://" + os.path.join(os.path.abspath(site), page))
    wait_for("Page.loadEventFired", session)


findings = {"pages": [], "search": {}}
try:
    target = call("Target.createTarget", url="about:blank")["targetId"]
    session = call("Target.attachToTarget", targetId=target, flatten=True)["sessionId"]
    call("Page.enable", session)
    call("Runtime.enable", session)
    for width in (1280, 390):
        for page in pages:
            open_page(session, page, width)
            sizes = evaluate(session, "[document.documentElement.scrollWidth, window.innerWidth,"
                                      " document.documentElement.scrollHeight]")
            shot = call("Page.captureScreenshot", session, format="png", captureBeyondViewport=True,
                        clip={"x": 0, "y": 0, "width": width, "height": min(sizes[2], 2400), "scale": 1})
            name = os.path.join(shots, f"site-{os.path.splitext(page)[0]}-{width}.png")
            with open(name, "wb") as f:
                f.write(base64.b64decode(shot["data"]))
            findings["pages"].append({"page": page, "width": width, "scroll_width": sizes[0],
                                      "inner_width": sizes[1], "screenshot": name})

    # The search box as a reader on a phone uses it.
    open_page(session, "index.html", 390)
    search = findings["search"]
    search["box_shown"] = evaluate(session, "!document.getElementById('search').hidden")
    results = "document.querySelectorAll('#results li').length"
    counts = []
    evaluate(session, "document.getElementById('q').focus()")
    for typed in sys.stdin.read().split("\n"):
        if not typed:
            continue
        call("Input.insertText", session, text=typed)
        counts.append({"typed": typed, "results": evaluate(session, results),
                       "count": evaluate(session, "document.getElementById('count').textContent")})
        if len(counts) == 2:  # the list as it narrows, for the eye
            name = os.path.join(shots, "site-search-390.png")
            with open(name, "wb") as f:
                f.write(base64.b64decode(call("Page.captureScreenshot", session, format="png")["data"]))
    search["steps"] = counts

    # Without scripts the page has no search box, and its contents are all there.
    call("Emulation.setScriptExecutionDisabled", session, value=True)
    open_page(session, "index.html", 390)
    search["box_shown_without_script"] = evaluate(
        session, "getComputedStyle(document.getElementById('search')).display != 'none'")
    search["areas_without_script"] = evaluate(session, "document.querySelectorAll('table.areas tbody tr').length")
finally:
    try:
        call("Browser.close")
    except Exception:
        pass
    browser.wait(timeout=30)
print(json.dumps(findings))
