"""The window and the bridge of corvane-installer, driven for real under Xvfb."""

import os
import subprocess
import tempfile
import time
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

    def test_window_title_size_and_minimum(self):
        self.assertEqual(x_size(self.x.display, TITLE), (720, 640))
        icon = subprocess.run(["xprop", "-display", self.x.display, "-id",
                               x_window(self.x.display, TITLE)[2], "_NET_WM_ICON"],
                              capture_output=True, text=True).stdout
        self.assertIn("Icon (128 x 128)", icon)
        self.s.set_window_rect(width=500, height=400)
        wait_for("the minimum size", lambda: x_size(self.x.display, TITLE) == (640, 560))
        self.s.set_window_rect(width=900, height=700)
        wait_for("a larger size", lambda: x_size(self.x.display, TITLE) == (900, 700))
        self.s.set_window_rect(width=720, height=640)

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
        # Window changes other than closing are not lent to the page (the refusal's text is
        # checked by the protocol's own tests): a raw call to resize leaves the window as it was.
        width = s.js("return window.innerWidth;")
        s.js("window.webkit.messageHandlers.corvane.postMessage(JSON.stringify("
             " {id: 0, kind: 'service', name: 'set_size', args: {width: 10, height: 10}}));")
        self.assertEqual(s.call("joinPath", "a")["ok"], True)
        self.assertEqual(s.js("return window.innerWidth;"), width)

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
        before = len(self.recorded())
        for url, allowed in [("steam://nav/console", True), ("https://corvane.example/x", True),
                             ("HTTP://corvane.example/", True), ("mailto:a@b.c", True),
                             ("tel:+33100000000", True), ("file:///etc/passwd", False),
                             ("javascript:alert(1)", False), ("steam", False),
                             ("http:relative", False)]:
            with self.subTest(url=url):
                r = self.s.call("openUrl", url)
                self.assertEqual(r["ok"], allowed, r)
                if not allowed:
                    self.assertEqual(r["error"], f"Not allowed to open URL {url}")
        self.assertEqual(self.recorded()[before:], ["steam://nav/console", "https://corvane.example/x",
                                    "HTTP://corvane.example/", "mailto:a@b.c", "tel:+33100000000"])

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
        # Scripts cannot take the view elsewhere, nor open anything outside.
        before = self.recorded()
        s.js("window.open('https://example.org/a', '_blank');")
        s.js("const a = document.createElement('a'); a.href = 'https://example.org/b';"
             "document.body.appendChild(a); a.click(); a.remove();")
        time.sleep(0.5)
        self.assertEqual(s.js("return location.href;"), "app://main/index.html")
        self.assertEqual(self.recorded(), before)
        # Links the user clicks open once, in the system's handler; the view stays.
        for target, url in [("_blank", "https://corvane.example/new"),
                            ("", "https://corvane.example/same"),
                            ("_blank", "file:///etc/passwd")]:
            with self.subTest(target=target, url=url):
                link = s.js("const a = document.createElement('a'); a.id = 'outside';"
                            "a.href = arguments[0]; a.target = arguments[1]; a.textContent = 'x';"
                            "a.style = 'position: fixed; top: 0; left: 0; z-index: 9';"
                            "document.body.appendChild(a); return a;", url, target)
                before = self.recorded()
                s.click(link[harness.ELEMENT])
                time.sleep(0.5)
                s.js("document.getElementById('outside').remove();")
                self.assertEqual(s.js("return location.href;"), "app://main/index.html")
                expected = [] if url.startswith("file:") else [url]
                self.assertEqual(self.recorded()[len(before):], expected)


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
