"""Starts and stops what an end-to-end test of corvane-installer needs: a private X server
(Xvfb), WebKitWebDriver and the program itself (dev build, --automation), and drives the real
window through the WebDriver protocol. Python standard library only."""

import json
import os
import shutil
import signal
import socket
import subprocess
import tempfile
import time
import urllib.error
import urllib.request
from pathlib import Path

INSTALLER = os.environ.get("CORVANE_INSTALLER", "")
ARTIFACTS = Path(os.environ.get("CORVANE_ARTIFACTS", tempfile.gettempdir()))
ELEMENT = "element-6066-11e4-a52e-4f735466cecf"
# WebDriver key codes.
TAB, ENTER, SPACE, SHIFT = "\ue004", "\ue007", "\ue00d", "\ue008"


def age_tree(root):
    """Dates every file below `root` an hour back: a depot written just now is taken for a
    download still under way, and the program refuses to move it."""
    then = time.time() - 3600
    for folder, _, files in os.walk(root):
        for name in files:
            os.utime(os.path.join(folder, name), (then, then), follow_symlinks=False)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for(what, probe, timeout=20.0, interval=0.1):
    """Polls `probe` until it returns something truthy; the page paints after its effects run,
    so tests wait for state instead of reading it right after an action."""
    deadline = time.monotonic() + timeout
    last = None
    while time.monotonic() < deadline:
        try:
            last = probe()
            if last:
                return last
        except WebDriverError as e:
            last = e
        time.sleep(interval)
    raise AssertionError(f"timed out waiting for {what} (last: {last!r})")


class WebDriverError(Exception):
    def __init__(self, status, body):
        super().__init__(f"{status}: {body}")
        self.status = status
        self.body = body


class Xvfb:
    def __init__(self):
        read, write = os.pipe()
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
            pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as f:
            number = f.readline().strip()
        if not number:
            self.proc.kill()
            raise RuntimeError("Xvfb did not start")
        self.display = ":" + number

    def screenshot(self, name):
        ARTIFACTS.mkdir(parents=True, exist_ok=True)
        out = ARTIFACTS / f"{name}.png"
        xwd = subprocess.run(["xwd", "-root", "-silent", "-display", self.display],
                             capture_output=True, check=True)
        subprocess.run(["convert", "xwd:-", str(out)], input=xwd.stdout, check=True)
        return out

    def stop(self):
        self.proc.terminate()
        self.proc.wait(10)


class Session:
    """One WebKitWebDriver session on one corvane-installer process."""

    def __init__(self, display, env=None, log_name="app"):
        self.port = free_port()
        ARTIFACTS.mkdir(parents=True, exist_ok=True)
        self.log_path = ARTIFACTS / f"{log_name}.log"
        self.log = open(self.log_path, "wb")
        # The driver starts a small wrapper that keeps the program's exit status.
        self.scratch = tempfile.TemporaryDirectory(prefix="corvane-e2e-")
        self.status_file = Path(self.scratch.name) / "exit-status"
        wrapper = Path(self.scratch.name) / "corvane-installer"
        wrapper.write_text('#!/bin/sh\n"$CORVANE_E2E_PROGRAM" "$@"\n'
                           'echo $? > "$CORVANE_E2E_STATUS"\n')
        wrapper.chmod(0o755)
        # Compositing needs a GPU that Xvfb does not have: without this the page stays blank.
        # The program's log goes to the test's home (or a scratch folder), never the real one.
        home = (env or {}).get("HOME", self.scratch.name)
        self.env = dict(os.environ, DISPLAY=display, NO_AT_BRIDGE="1", GDK_BACKEND="x11",
                        WEBKIT_DISABLE_DMABUF_RENDERER="1", WEBKIT_DISABLE_COMPOSITING_MODE="1",
                        CORVANE_E2E_PROGRAM=INSTALLER, CORVANE_E2E_STATUS=str(self.status_file),
                        XDG_STATE_HOME=f"{home}/.local/state", **(env or {}))
        self.driver = subprocess.Popen(["WebKitWebDriver", f"--port={self.port}"], env=self.env,
                                       stdout=self.log, stderr=subprocess.STDOUT,
                                       start_new_session=True)
        self.base = f"http://127.0.0.1:{self.port}"
        self.id = None
        try:
            wait_for("WebKitWebDriver", lambda: self._status_ready(), timeout=15)
            caps = {"capabilities": {"alwaysMatch": {
                "webkitgtk:browserOptions": {"binary": str(wrapper), "args": ["--automation"]},
                "timeouts": {"pageLoad": 20000, "script": 20000}}}}
            self.id = self.request("POST", "/session", caps, session=False)["sessionId"]
        except BaseException:
            self.close()
            raise

    def _status_ready(self):
        try:
            return self.request("GET", "/status", session=False).get("ready")
        except (urllib.error.URLError, ConnectionError):
            return False

    def request(self, method, path, body=None, session=True, timeout=60):
        url = self.base + (f"/session/{self.id}" if session else "") + path
        data = json.dumps(body if body is not None else {}).encode() if method == "POST" else None
        req = urllib.request.Request(url, data=data, method=method,
                                     headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(req, timeout=timeout) as r:
                return json.loads(r.read() or b"{}").get("value")
        except urllib.error.HTTPError as e:
            raise WebDriverError(e.code, e.read().decode(errors="replace")) from None

    # Page helpers.
    def run(self, script, *args):
        """Runs an async script: the last argument is the callback."""
        return self.request("POST", "/execute/async", {"script": script, "args": list(args)})

    def js(self, script, *args):
        return self.request("POST", "/execute/sync", {"script": script, "args": list(args)})

    def call(self, method, *args):
        """Calls window.__corvane[method](...args) and returns {ok, value} or {ok, error}."""
        return self.run(
            "const [m, a, done] = [arguments[0], arguments[1], arguments[arguments.length - 1]];"
            "window.__corvane[m](...a).then(v => done({ok: true, value: v === undefined ? null : v}),"
            " e => done({ok: false, error: e instanceof Error ? e.message : String(e),"
            " isError: e instanceof Error}));", method, list(args))

    def raw_call(self, kind, name, args):
        """Sends a call the bridge offers no method for, {"kind", "name", "args"}, as the bridge
        itself sends: the next call's text is rewritten on its way out, and that call's promise
        settles with the answer. Returns {ok, value} or {ok, error}."""
        return self.run(
            "const [kind, name, args, done] = arguments;"
            "const channel = window.webkit.messageHandlers.corvane;"
            "const post = channel.postMessage;"
            "channel.postMessage = function (text) {"
            "  channel.postMessage = post;"
            "  const at = text.indexOf('{');"
            "  const call = JSON.parse(text.slice(at));"
            "  return post.call(this, text.slice(0, at) + JSON.stringify({...call, kind, name, args}));"
            "};"
            "window.__corvane.joinPath('x').then(v => done({ok: true, value: v}),"
            " e => done({ok: false, error: e.message}));", kind, name, args)

    def find(self, css):
        return self.request("POST", "/element", {"using": "css selector", "value": css})[ELEMENT]

    def find_all(self, css):
        return [e[ELEMENT] for e in
                self.request("POST", "/elements", {"using": "css selector", "value": css})]

    def text(self, css):
        return self.js("const e = document.querySelector(arguments[0]); return e ? e.innerText : null;",
                       css)

    def click(self, element):
        self.js("arguments[0].scrollIntoView({block: 'center'});", {ELEMENT: element})
        self.request("POST", f"/element/{element}/click")

    def click_button(self, label):
        """Clicks the enabled button whose text is `label`, once it is there."""
        button = wait_for(f"button {label!r}", lambda: self.js(
            "return [...document.querySelectorAll('button')].find("
            " b => b.textContent.trim() === arguments[0] && !b.disabled) || null;", label))
        self.click(button[ELEMENT])

    def press(self, key, shift=False):
        """Presses and releases `key` as the keyboard does (W3C key actions: focus moves and
        default actions happen), with Shift held around it if asked."""
        strokes = [{"type": "keyDown", "value": key}, {"type": "keyUp", "value": key}]
        if shift:
            strokes = [{"type": "keyDown", "value": SHIFT}, *strokes,
                       {"type": "keyUp", "value": SHIFT}]
        self.request("POST", "/actions",
                     {"actions": [{"type": "key", "id": "keyboard", "actions": strokes}]})

    def focused(self):
        """What has focus, as "tag: name" (its aria-label, else its text), or "body"."""
        return self.js("const e = document.activeElement;"
                       "if (!e || e === document.body) return 'body';"
                       "return e.tagName.toLowerCase() + ': '"
                       " + (e.getAttribute('aria-label') || e.textContent.trim());")

    def accessible(self, element):
        """(role, name) of an element as the engine's accessibility tree has them."""
        return (self.request("GET", f"/element/{element}/computedrole"),
                self.request("GET", f"/element/{element}/computedlabel"))

    def window_rect(self):
        return self.request("GET", "/window/rect")

    def set_window_rect(self, **rect):
        return self.request("POST", "/window/rect", rect)

    def exit_status(self):
        """The program's exit status once it has ended, else None."""
        text = self.status_file.read_text().strip() if self.status_file.exists() else ""
        return int(text) if text else None

    def wait_exit_status(self):
        """Waits for the program to end and gives its exit status."""
        return wait_for("the exit status",
                        lambda: self.exit_status() is not None and [self.exit_status()])[0]

    def close(self):
        if self.id is not None:
            try:
                self.request("DELETE", "", timeout=10)
            except Exception:
                pass
        try:
            os.killpg(self.driver.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        try:
            self.driver.wait(10)
        except subprocess.TimeoutExpired:
            os.killpg(self.driver.pid, signal.SIGKILL)
            self.driver.wait()
        self.log.close()
        self.scratch.cleanup()
