"""The depot move's progress in the real window: the downloaded depot lies in a second Steam
library on another file system (a tmpfs under /dev/shm), so the move copies its bytes and the
Bootstrapper step shows a bar and a figure meanwhile. `MoveWindow` is also what
tests/bench/main_loop_bench.py opens."""

import contextlib
import os
import re
import shutil
import tempfile
import time
import unittest
from pathlib import Path

import harness
from harness import wait_for
from test_wizard import HEADINGS, start_fixture_server

OTHER_VOLUME = Path("/dev/shm")
GIB = 1 << 30
# "12,3 Go sur 48,0 Go": a non-breaking space between each number and its unit.
FIGURE = re.compile(r"^\d+,\d\u00a0(Go|Mo|ko) sur \d+,\d\u00a0(Go|Mo|ko)$")

# Records every state of the bar and of the figure the page shows, from now on.
WATCH_PROGRESS = """
const seen = window.__moveSeen = [];
const note = () => {
  const fill = document.querySelector('.progress-track > .progress-fill');
  const figure = document.querySelector('p.progress-figure');
  const state = {width: fill ? fill.style.width : null, figure: figure ? figure.textContent : null};
  const last = seen[seen.length - 1];
  if (!last || last.width !== state.width || last.figure !== state.figure) seen.push(state);
};
new MutationObserver(note).observe(document.body,
  {subtree: true, childList: true, attributes: true, characterData: true});
"""


class MoveWindow(contextlib.ExitStack):
    """A fake HOME on disk whose Steam lists a second library on another file system, where the
    Steam console left the depot; `fill(depot)` puts the files in it. Then the fixture server,
    Xvfb and the window. Fails when the two are one file system: /dev/shm is a tmpfs wherever
    the test command runs."""

    def __init__(self, fill, log_name="move"):
        super().__init__()
        self.fill = fill
        self.log_name = log_name

    def __enter__(self):
        super().__enter__()
        try:
            self._open()
        except BaseException:
            self.close()
            raise
        return self

    def _open(self):
        tmp = Path(self.enter_context(tempfile.TemporaryDirectory(prefix="corvane-move-")))
        if not OTHER_VOLUME.is_dir() or os.stat(tmp).st_dev == os.stat(OTHER_VOLUME).st_dev:
            raise AssertionError(f"{OTHER_VOLUME} is not another file system here")
        library = Path(tempfile.mkdtemp(prefix="corvane-e2e-library-", dir=OTHER_VOLUME))
        self.callback(shutil.rmtree, library, ignore_errors=True)

        self.home = tmp / "home"
        steam = self.home / ".steam" / "steam"
        (steam / "steamapps").mkdir(parents=True)
        (steam / "steamapps" / "libraryfolders.vdf").write_text(
            f'"libraryfolders"\n{{\n\t"1"\n\t{{\n\t\t"path"\t\t"{library}"\n\t}}\n}}\n')
        (self.home / "Desktop").mkdir()
        self.install_dir = steam / "steamapps" / "common" / "WarframeCorvane"
        self.depot = library / "steamapps" / "content" / "app_230410" / "depot_230411"
        self.depot.mkdir(parents=True)
        self.fill(self.depot)
        harness.age_tree(self.depot)

        server = start_fixture_server()

        def stop_server():
            server.terminate()
            server.wait(10)
            server.stdout.close()
        self.callback(stop_server)
        self.x = harness.Xvfb()
        self.callback(self.x.stop)
        self.s = harness.Session(self.x.display, log_name=self.log_name, env={
            "HOME": str(self.home), "XDG_CONFIG_HOME": str(self.home / ".config")})
        self.callback(self.s.close)

    def heading(self):
        return self.s.text(".panel h1, .panel h2")

    def to_move_step(self):
        """Next through the first four steps (the server step needs the fixture server's
        answer) up to the offer to move the depot found in the second library."""
        for index in range(4):
            wait_for(f"step {index}", lambda: self.heading() == HEADINGS[index])
            self.s.click_button("Suivant")
        wait_for("the depot offer", lambda: str(self.depot) in (self.s.text(".panel") or ""))

    def wait_game_present(self, timeout=120):
        """Waits for the step's face once the game is in place (its button is not pressed:
        it would run the installer)."""
        wait_for("the game-present face", lambda: self.s.js(
            "return [...document.querySelectorAll('button')].some("
            " b => b.textContent.trim() === 'Lancer le Bootstrapper');"), timeout=timeout)


MARKS = (0, GIB // 2 + 12345, GIB - 64)


def mark(offset):
    return f"mark@{offset:012d}".encode().ljust(64, b"#")


def sparse_depot(depot):
    """The game's executable and one 1 GiB sparse file (free on a tmpfs) with marks at its
    start, middle and end, so a copy that drops or shifts a piece shows."""
    (depot / "Warframe.x64.exe").write_bytes(b"MZ game")
    (depot / "Cache.Windows").mkdir()
    with open(depot / "Cache.Windows" / "big.cache", "wb") as f:
        f.truncate(GIB)
        for offset in MARKS:
            f.seek(offset)
            f.write(mark(offset))


def big_depot(depot):
    """Big enough (3 GiB of writes to disk) for a move to still run after a few clicks."""
    (depot / "Warframe.x64.exe").write_bytes(b"MZ game")
    with open(depot / "big.cache", "wb") as f:
        f.truncate(3 * GIB)


class MoveProgress(unittest.TestCase):
    def moving_big_depot(self, log_name):
        """A window whose move of `big_depot` has started and shows its bar."""
        w = self.enterContext(MoveWindow(big_depot, log_name=log_name))
        w.to_move_step()
        w.s.click_button("Déplacer les fichiers ici")
        wait_for("the move's bar",
                 lambda: w.s.js("return !!document.querySelector('.progress-track');"))
        return w

    def test_bar_and_figure_follow_a_move_across_volumes(self):
        w = self.enterContext(MoveWindow(sparse_depot, log_name="move-progress"))
        s = w.s
        w.to_move_step()
        total = GIB + len(b"MZ game")
        total_figure = f"{total / 1e9:.1f}".replace(".", ",") + "\u00a0Go"

        s.js(WATCH_PROGRESS)
        s.click_button("Déplacer les fichiers ici")
        # Best effort: the bar part way, else whatever shows once it has moved or gone.
        wait_for("the bar past 0 %", lambda: s.js(
            "const f = document.querySelector('.progress-fill');"
            "return window.__moveSeen.some(e => e.width !== null)"
            " && (!f || f.style.width !== '0%');"), interval=0.02)
        time.sleep(0.2)  # the fill's width eases over 0.15 s
        w.x.screenshot("move-progress-during")
        w.wait_game_present()

        seen = s.js("return window.__moveSeen;")
        shown = [e for e in seen if e["width"] is not None]
        self.assertTrue(shown, seen)
        for e in shown:
            self.assertRegex(e["figure"], FIGURE)
            self.assertTrue(e["figure"].endswith(" sur " + total_figure), e["figure"])
        widths = [float(e["width"].removesuffix("%")) for e in shown]
        self.assertEqual(widths, sorted(widths), seen)
        self.assertEqual(widths[-1], 100, seen)
        self.assertEqual(shown[-1]["figure"], f"{total_figure} sur {total_figure}")
        self.assertEqual(seen[-1], {"width": None, "figure": None})
        self.assertIsNone(s.js("return document.querySelector('.progress-track, .progress-figure');"))

        self.assertEqual((w.install_dir / "Warframe.x64.exe").read_bytes(), b"MZ game")
        big = w.install_dir / "Cache.Windows" / "big.cache"
        self.assertEqual(big.stat().st_size, GIB)
        with open(big, "rb") as f:
            for offset in MARKS:
                f.seek(offset)
                self.assertEqual(f.read(64), mark(offset))
        self.assertEqual(sorted(p.name for p in w.install_dir.iterdir()),
                         ["Cache.Windows", "Warframe.x64.exe"])
        self.assertFalse(w.depot.exists())

    def test_back_and_forward_during_a_move_never_starts_a_second(self):
        w = self.moving_big_depot("move-back-forward")
        s = w.s
        s.click_button("‹ Retour")
        wait_for("step 3", lambda: w.heading() == HEADINGS[3])
        s.click_button("Suivant")
        wait_for("step 4 with the move's bar again", lambda: s.js(
            "return !!document.querySelector('.progress-track');"))
        buttons = s.js("return [...document.querySelectorAll('.panel button')]"
                       ".map(b => [b.textContent.trim(), b.disabled]);")
        self.assertIn(["Déplacement...", True], buttons)
        self.assertNotIn("Déplacer les fichiers ici", [label for label, _ in buttons])
        # A second move of the same folders, sent straight to the backend: refused at once.
        second = s.call("invoke", "install_downloaded_depot",
                        {"contentDir": str(w.depot), "installDir": str(w.install_dir)})
        self.assertFalse(second["ok"], second)
        self.assertIn("Un déplacement vers ce dossier est déjà en cours", second["error"])
        self.assertTrue(s.js("return !!document.querySelector('.progress-track');"),
                        "the first move ended before the second call: nothing was checked")

        w.wait_game_present()
        self.assertEqual(sorted(p.name for p in w.install_dir.iterdir()),
                         ["Warframe.x64.exe", "big.cache"])
        self.assertEqual((w.install_dir / "big.cache").stat().st_size, 3 * GIB)
        self.assertFalse(w.depot.exists())

    def test_cancel_stops_the_move_and_the_step_stays_usable(self):
        w = self.moving_big_depot("move-cancel")
        s = w.s
        s.click_button("Annuler")
        wait_for("the cancelled banner", lambda: "Déplacement annulé" in (s.text(".panel") or ""))
        self.assertIsNone(s.js("return document.querySelector('.progress-track');"))
        # Every source stays; the folder is not taken for a game; the move is offered again.
        self.assertEqual((w.depot / "Warframe.x64.exe").read_bytes(), b"MZ game")
        self.assertEqual((w.depot / "big.cache").stat().st_size, 3 * GIB)
        self.assertTrue((w.install_dir / ".corvane-move-unfinished").exists())
        wait_for("the move offered again", lambda: s.js(
            "return [...document.querySelectorAll('.panel button')].some("
            " b => b.textContent.trim() === 'Déplacer les fichiers ici' && !b.disabled);"))

        s.click_button("Déplacer les fichiers ici")
        w.wait_game_present()
        self.assertEqual((w.install_dir / "big.cache").stat().st_size, 3 * GIB)
        self.assertFalse(w.depot.exists())
        self.assertFalse((w.install_dir / ".corvane-move-unfinished").exists())


if __name__ == "__main__":
    unittest.main()
