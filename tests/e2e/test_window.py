"""The window and the bridge of corvane-installer, driven for real under Xvfb."""

import os
import shutil
import subprocess
import tempfile
import unittest
from pathlib import Path

import harness
from harness import wait_for

TITLE = "Installateur Warframe Corvane"


def x_window(display, title):
    """(width, height, id) of the window with this title, read from the X server itself (the
    toolkit also makes a small unmapped leader window with the same name: the largest wins)."""
    tree = subprocess.run(["xwininfo", "-root", "-tree", "-display", display],
                          capture_output=True, text=True, check=True).stdout
    found = []
    for line in tree.splitlines():
        if f'"{title}"' not in line:
            continue
        geometry = next((w for w in line.split() if "x" in w and "+" in w and w[0].isdigit()), None)
        if geometry:
            width, rest = geometry.split("x", 1)
            found.append((int(width), int(rest.split("+")[0]), line.split()[0]))
    return max(found, key=lambda w: w[0] * w[1]) if found else None


def x_size(display, title):
    window = x_window(display, title)
    return window[:2] if window else None


class StartupFailure(unittest.TestCase):
    def test_without_a_display_it_says_why_and_exits_non_zero(self):
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        r = subprocess.run([harness.INSTALLER], env=env, capture_output=True, text=True,
                           timeout=30)
        self.assertNotEqual(r.returncode, 0)
        self.assertIn("cannot open display", r.stderr)


class Window(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.opened = Path(tempfile.mkdtemp(prefix="corvane-opened-")) / "urls"
        cls.x = harness.Xvfb()
        try:
            cls.s = harness.Session(cls.x.display,
                                    env={"CORVANE_RECORD_OPENED_URLS": str(cls.opened)},
                                    log_name="window")
        except BaseException:
            cls.x.stop()
            raise
        wait_for("the welcome page", lambda: cls.s.text("h1"))

    @classmethod
    def tearDownClass(cls):
        cls.s.close()
        cls.x.stop()

    def recorded(self):
        return self.opened.read_text().splitlines() if self.opened.exists() else []

    def window_state(self):
        r = self.s.raw_call("service", "window_state", {})
        self.assertTrue(r["ok"], r)
        return r["value"]

    def test_window_title_size_and_minimum(self):
        self.assertEqual(x_size(self.x.display, TITLE), (720, 640))
        icon = subprocess.run(["xprop", "-display", self.x.display, "-id",
                               x_window(self.x.display, TITLE)[2], "_NET_WM_ICON"],
                              capture_output=True, text=True).stdout
        self.assertIn("Icon (128 x 128)", icon)
        # The state the page may read, as the toolkit has it.
        state = self.window_state()
        self.assertIsInstance(state.pop("focused"), bool)  # up to the X server without a manager
        self.assertEqual(state, {"label": "main", "title": TITLE, "width": 720, "height": 640,
                                 "scaleFactor": 1, "maximized": False, "visible": True})
        self.s.set_window_rect(width=500, height=400)
        wait_for("the minimum size", lambda: x_size(self.x.display, TITLE) == (640, 560))
        self.s.set_window_rect(width=900, height=700)
        wait_for("a larger size", lambda: x_size(self.x.display, TITLE) == (900, 700))
        wait_for("the larger size in the window's state",
                 lambda: [self.window_state()[k] for k in ("width", "height")] == [900, 700])
        self.s.set_window_rect(width=720, height=640)
        wait_for("the first size again", lambda: x_size(self.x.display, TITLE) == (720, 640))

    def test_step_0_frame_with_back_disabled(self):
        s = self.s
        self.assertEqual(s.text("h1"), "Bienvenue sur le launcher corvane")
        nav = s.js("const b = [...document.querySelectorAll('.app-nav button')];"
                   "return b.map(x => [x.textContent.trim(), x.disabled]);")
        self.assertEqual([label.lower() for label, _ in nav], ["‹ retour", "suivant"])
        self.assertEqual([disabled for _, disabled in nav], [True, False])
        self.assertTrue(s.js("const r = document.querySelector('.app-shell').getBoundingClientRect();"
                             "return r.width > 0 && r.height > 0;"))
        shot = self.x.screenshot("window-step0")
        self.assertGreater(shot.stat().st_size, 0)

    def test_commands_through_the_bridge(self):
        self.assertEqual(self.s.call("invoke", "is_windows", {}), {"ok": True, "value": False})
        self.assertEqual(self.s.call("invoke", "nope", {}),
                         {"ok": False, "error": "Command nope not found", "isError": True})
        refused = self.s.call("invoke", "create_desktop_shortcut", {})
        self.assertEqual(refused["error"],
                         "invalid args `installDir` for command `create_desktop_shortcut`: "
                         "command create_desktop_shortcut missing required key installDir")

    def test_host_services(self):
        s = self.s
        self.assertEqual(s.call("joinPath", "/srv", "games", "Warframe"),
                         {"ok": True, "value": "/srv/games/Warframe"})
        s.call("writeClipboard", "download_depot 230410 230411 1")
        clip = subprocess.run(["xclip", "-o", "-selection", "clipboard", "-display", self.x.display],
                              capture_output=True, text=True, timeout=10).stdout
        self.assertEqual(clip, "download_depot 230410 230411 1")
        # Window changes other than closing are not lent to the page: a call to resize is
        # refused and the window keeps its size. The clipboard written after it is the sign
        # that the program's requests up to then have reached the X server.
        size = x_size(self.x.display, TITLE)
        self.assertEqual(s.raw_call("service", "set_size", {"width": 10, "height": 10}),
                         {"ok": False, "error": "Host service set_size is not allowed"})
        s.call("writeClipboard", "after set_size")
        wait_for("the clipboard written after the refusal", lambda: subprocess.run(
            ["xclip", "-o", "-selection", "clipboard", "-display", self.x.display],
            capture_output=True, text=True, timeout=10).stdout == "after set_size")
        self.assertEqual(x_size(self.x.display, TITLE), size)

    def test_every_call_settles_and_bad_arguments_harm_nothing(self):
        s = self.s
        # Nested far deeper than any call needs: refused, and the program lives on.
        deep = s.run("const done = arguments[0];"
                     "let v = 0; for (let i = 0; i < 30000; i++) v = [v];"
                     "window.__corvane.invoke('is_windows', {v})"
                     ".then(() => done('answered'), e => done('refused: ' + e.message));")
        self.assertTrue(deep.startswith("refused: "), deep)
        # What JSON cannot carry is left out (a function) or refused at once (a BigInt).
        self.assertEqual(s.call("invoke", "is_windows", {}), {"ok": True, "value": False})
        dropped = s.run("const done = arguments[0];"
                        "window.__corvane.invoke('is_windows', {f: () => 1, s: Symbol('x')})"
                        ".then(v => done({ok: v}), e => done({error: e.message}));")
        self.assertEqual(dropped, {"ok": False})
        big = s.run("const done = arguments[0];"
                    "window.__corvane.invoke('is_windows', {n: 10n})"
                    ".then(() => done('answered'), e => done('refused: ' + e.message));")
        self.assertTrue(big.startswith("refused: Cannot send is_windows"), big)
        self.assertEqual(s.call("invoke", "is_windows", {}), {"ok": True, "value": False})

    def test_url_opener_rules(self):
        # The page's opener takes the very URLs the page opens, and nothing else.
        registration = "http://127.0.0.1:18480/webui/corvane-register.html"
        before = len(self.recorded())
        for url, allowed in [("steam://nav/console", True), (registration, True),
                             ("steam://run/230410", False), ("STEAM://nav/console", False),
                             (registration + "?x", False), ("https://corvane.example/x", False),
                             ("mailto:a@b.c", False), ("file:///etc/passwd", False),
                             ("javascript:alert(1)", False), ("steam", False)]:
            with self.subTest(url=url):
                r = self.s.call("openUrl", url)
                self.assertEqual(r["ok"], allowed, r)
                if not allowed:
                    self.assertEqual(r["error"], f"Not allowed to open URL {url}")
        self.assertEqual(self.recorded()[before:], ["steam://nav/console", registration])

    def test_policy_and_navigation(self):
        s = self.s
        # Foreign fetches are refused by the policy; inline styles and data: images are allowed.
        fetched = s.run("const done = arguments[0];"
                        "fetch('http://127.0.0.1:9/x').then(r => done('loaded ' + r.status),"
                        " e => done('refused'));")
        self.assertEqual(fetched, "refused")
        violated = s.run("const done = arguments[0];"
                         "document.addEventListener('securitypolicyviolation',"
                         " e => done(e.violatedDirective), {once: true});"
                         "fetch('https://example.org/').catch(() => {});")
        self.assertEqual(violated, "connect-src")
        styled = s.run(
            "const done = arguments[0]; const d = document.createElement('div');"
            "d.setAttribute('style', 'width: 37px'); document.body.appendChild(d);"
            "const img = new Image(); img.onload = () => { const w = d.offsetWidth; d.remove();"
            " done([w, img.naturalWidth]); }; img.onerror = () => done('image refused');"
            "img.src = 'data:image/gif;base64,R0lGODlhAQABAAAAACwAAAAAAQABAAA=';")
        self.assertEqual(styled, [37, 1])
        # Scripts cannot take the view elsewhere, nor open anything outside; links the user
        # clicks open once, in the system's handler, and the view stays. What must not happen is
        # checked once a later click has been seen through: it came first.
        before = len(self.recorded())
        s.js("window.open('https://example.org/a', '_blank');")
        s.js("const a = document.createElement('a'); a.href = 'https://example.org/b';"
             "document.body.appendChild(a); a.click(); a.remove();")
        # (A link with target "_blank" reaches the view's new-window request, which a driven
        # view does not raise: only the followed link in the view itself is seen here.)
        for target, url in [("_blank", "file:///etc/passwd"),
                            ("", "file:///etc/passwd"),
                            ("", "https://corvane.example/same")]:
            link = s.js("const a = document.createElement('a'); a.id = 'outside';"
                        "a.href = arguments[0]; a.target = arguments[1]; a.textContent = 'x';"
                        "a.style = 'position: fixed; top: 0; left: 0; z-index: 9';"
                        "document.body.appendChild(a); return a;", url, target)
            s.click(link[harness.ELEMENT])
            s.js("document.getElementById('outside').remove();")
        wait_for("the last link opened outside",
                 lambda: "https://corvane.example/same" in self.recorded()[before:])
        self.assertEqual(self.recorded()[before:], ["https://corvane.example/same"])
        self.assertEqual(s.js("return location.href;"), "app://main/index.html")

    def test_every_answer_of_the_origin_carries_the_policy(self):
        # Read back as the page's own fetch sees it: the policy shuts frames, plugins, <base>
        # and forms, and lets the page fetch from the operator's server alone.
        policies = self.s.run("const done = arguments[0];"
                              "Promise.all(['/index.html', '/no-such-file'].map(p => fetch(p)"
                              ".then(r => r.headers.get('content-security-policy')))).then(done);")
        policy = ("default-src 'self'; connect-src 'self' http://127.0.0.1:18480; "
                  "img-src 'self' data:; style-src 'self' 'unsafe-inline'; frame-src 'none'; "
                  "object-src 'none'; base-uri 'none'; form-action 'none'")
        self.assertEqual(policies, [policy, policy])


class SystemOpener(unittest.TestCase):
    """Without the recorder, as a player runs it: a URL goes to the system's handler for its
    scheme. HOME and the XDG folders are the test's own, where the only handler for http and
    steam is a script that writes down what it was given."""

    def test_urls_reach_the_systems_handler(self):
        tmp = Path(tempfile.mkdtemp(prefix="corvane-opener-"))
        self.addCleanup(shutil.rmtree, tmp, ignore_errors=True)
        opened = tmp / "opened"
        handler = tmp / "handler"
        # One file per URL, put in place whole.
        handler.write_text('#!/bin/sh\nn=$(ls "$OPENED" | wc -l)\n'
                           'printf %s "$1" > "$OPENED/.part$$" && mv "$OPENED/.part$$" "$OPENED/$n"\n')
        handler.chmod(0o755)
        opened.mkdir()
        applications = tmp / "data" / "applications"
        applications.mkdir(parents=True)
        (applications / "corvane-test-opener.desktop").write_text(
            "[Desktop Entry]\nType=Application\nName=Opener\nNoDisplay=true\n"
            f"Exec={handler} %u\n"
            "MimeType=x-scheme-handler/http;x-scheme-handler/steam;\n")
        (tmp / "config").mkdir()
        (tmp / "config" / "mimeapps.list").write_text(
            "[Default Applications]\n"
            "x-scheme-handler/http=corvane-test-opener.desktop\n"
            "x-scheme-handler/steam=corvane-test-opener.desktop\n")
        x = harness.Xvfb()
        self.addCleanup(x.stop)
        s = harness.Session(x.display, log_name="opener", env={
            "HOME": str(tmp), "XDG_CONFIG_HOME": str(tmp / "config"),
            "XDG_DATA_HOME": str(tmp / "data"), "XDG_CACHE_HOME": str(tmp / "cache"),
            "OPENED": str(opened)})
        self.addCleanup(s.close)
        wait_for("the welcome page", lambda: s.text("h1"))

        def handled():
            return [(opened / str(i)).read_text() for i in range(len(list(opened.glob("[0-9]*"))))]

        urls = ["http://127.0.0.1:18480/webui/corvane-register.html", "steam://nav/console"]
        for n, url in enumerate(urls, 1):
            self.assertEqual(s.call("openUrl", url), {"ok": True, "value": None})
            wait_for(f"{url} handled", lambda: len(handled()) == n)
        self.assertEqual(handled(), urls)


class Close(unittest.TestCase):
    def test_closing_the_window_ends_the_process_with_status_0(self):
        x = harness.Xvfb()
        s = harness.Session(x.display, log_name="close")
        try:
            wait_for("the welcome page", lambda: s.text("h1"))
            try:
                s.run("window.__corvane.closeWindow(); arguments[0](null);")
            except harness.WebDriverError:
                pass  # the window may go before the script's answer does
            self.assertEqual(s.wait_exit_status(), 0)
        finally:
            s.close()
            x.stop()


if __name__ == "__main__":
    unittest.main()
