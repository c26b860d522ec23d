"""The whole wizard in the real window: the page fetches from the fixture server on
127.0.0.1:18480 (the dev build's origins), the backend works in a fake HOME holding a Steam
tree with a downloaded depot, and a fake `wine` on PATH stands in for the installer's run."""

import json
import os
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.request
from pathlib import Path

import harness
from harness import wait_for

# The dev build's application id (CORVANE_APP_ID's default): its log folder's name.
APP_ID = "example.corvane.installer"

HEADINGS = ["Bienvenue sur le launcher corvane", "Connexion au serveur", "Installation Warframe",
            "Version de Warframe requise", "Bootstrapper OpenWF", "Configuration de connexion",
            "Tout est prêt"]
FAKE_GIO = """#!/bin/sh
printf '%s\\n' "$@" > "$HOME/gio-ran"
"""
# Opens nothing: records what the program asked the desktop to open.
FAKE_XDG_OPEN = """#!/bin/sh
printf '%s\\n' "$@" > "$HOME/xdg-open-ran"
"""
FAKE_WINE = """#!/bin/sh
printf '%s\\n' "$(pwd)" "$@" > "$HOME/wine-ran"
echo "wine: installer finished"
"""


def start_fixture_server():
    server = subprocess.Popen(
        [sys.executable, str(Path(__file__).resolve().parents[1] / "fixtures" / "fixture_server.py"), "--port", "18480"],
        stdout=subprocess.PIPE, text=True)
    line = server.stdout.readline()
    if not line.startswith("listening"):
        server.kill()
        raise RuntimeError("the fixture server did not start on 18480 (is the port taken?)")
    return server


class WizardFixture(unittest.TestCase):
    """The window on a fake HOME whose Steam folder holds a downloaded depot, stand-ins for `wine`
    and `gio` first on PATH, and the fixture server on 127.0.0.1:18480."""
    fake_wine = FAKE_WINE
    tmp_prefix = "corvane-wizard-"

    def fill_depot(self, depot):
        (depot / "Warframe.x64.exe").write_bytes(b"MZ game")

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory(prefix=self.tmp_prefix)
        self.addCleanup(self.tmp.cleanup)
        self.home = Path(self.tmp.name) / "home"
        self.steam = self.home / ".steam" / "steam"
        self.depot = self.steam / "steamapps" / "content" / "app_230410" / "depot_230411"
        self.depot.mkdir(parents=True)
        self.fill_depot(self.depot)
        harness.age_tree(self.depot)
        (self.home / "Desktop").mkdir()
        self.install_dir = self.steam / "steamapps" / "common" / "WarframeCorvane"
        bin_dir = Path(self.tmp.name) / "bin"
        bin_dir.mkdir()
        # The shortcut marks its launcher trusted through gio: never the real user's metadata.
        for name, script in (("wine", self.fake_wine), ("gio", FAKE_GIO),
                             ("xdg-open", FAKE_XDG_OPEN)):
            (bin_dir / name).write_text(script)
            (bin_dir / name).chmod(0o755)
        self.opened = Path(self.tmp.name) / "opened-urls"

        self.server = start_fixture_server()
        self.addCleanup(self.stop_fixture_server)
        self.x = harness.Xvfb()
        self.addCleanup(self.x.stop)
        env = {"HOME": str(self.home), "PATH": f"{bin_dir}:{os.environ['PATH']}",
               "XDG_CONFIG_HOME": str(self.home / ".config"),
               "CORVANE_RECORD_OPENED_URLS": str(self.opened)}
        self.s = harness.Session(self.x.display, env=env, log_name=self.id().split(".")[-1])
        self.addCleanup(self.s.close)

    def stop_fixture_server(self):
        self.server.terminate()
        self.server.wait(10)
        self.server.stdout.close()


class Wizard(WizardFixture):
    def fill_depot(self, depot):
        super().fill_depot(depot)
        (depot / "Cache.Windows").mkdir()
        (depot / "Cache.Windows" / "B.Font.toc").write_bytes(b"toc")
        # A configuration the Bootstrapper left: its own keys must survive the merge.
        (depot / "OpenWF").mkdir()
        self.old_config = b'{"server_host": "old.example", "zeta": [1, 2]}'
        (depot / "OpenWF" / "Client Config.json").write_bytes(self.old_config)

    # Small readers of the page.
    def heading(self):
        return self.s.text(".panel h1, .panel h2")

    def at_step(self, index):
        wait_for(f"step {index}", lambda: self.heading() == HEADINGS[index])

    def page_text(self):
        return self.s.text(".panel") or ""

    def wait_text(self, text):
        return wait_for(repr(text), lambda: text in self.page_text() and self.page_text())

    def nav(self):
        return self.s.js("return [...document.querySelectorAll('.app-nav button')].map("
                         " b => ({label: b.textContent.trim(), disabled: b.disabled,"
                         " cls: b.className}));")

    def shot(self, name):
        time.sleep(0.3)  # let the last state paint
        self.x.screenshot(f"wizard-{name}")

    def test_whole_wizard(self):
        s = self.s
        self.at_step(0)
        self.assertTrue(self.nav()[0]["disabled"])
        self.shot("0-welcome")
        s.click_button("Suivant")

        self.at_step(1)
        self.wait_text("Connecté à Corvane — version de jeu requise : 2024.12.19.18.00.")
        self.shot("1-server")
        s.click_button("Suivant")

        self.at_step(2)
        self.wait_text(str(self.install_dir))
        paths = s.js("return [...document.querySelectorAll('.path-display')].map(e => e.innerText);")
        self.assertEqual(paths, [str(self.steam), str(self.install_dir)])
        self.shot("2-install")
        s.click_button("Suivant")

        self.at_step(3)
        command = "download_depot 230410 230411 8127583741093826754"
        self.wait_text(command)
        s.click_button("Copier la commande")
        self.wait_text("Commande copiée dans le presse-papier !")
        clip = subprocess.run(["xclip", "-o", "-selection", "clipboard", "-display",
                               self.x.display], capture_output=True, text=True, timeout=10)
        self.assertEqual(clip.stdout, command)
        s.click_button("Ouvrir la console Steam")
        wait_for("the Steam console URL", lambda: self.opened.exists()
                 and self.opened.read_text() == "steam://nav/console\n")
        self.shot("3-version")
        s.click_button("Suivant")

        self.at_step(4)
        self.wait_text(f"Warframe.x64.exe introuvable dans {self.install_dir}")
        self.wait_text(f"Fichiers téléchargés détectés dans {self.depot}")
        s.click_button("Déplacer les fichiers ici")
        s.click_button("Lancer le Bootstrapper")  # shown once the game is in place
        self.assertTrue((self.install_dir / "Warframe.x64.exe").is_file())
        self.assertTrue((self.install_dir / "Cache.Windows" / "B.Font.toc").is_file())
        self.assertFalse(self.depot.exists())
        self.wait_text("Terminé.")
        output = s.text("pre.path-display")
        self.assertIn("wine: installer finished", output)
        installer = self.install_dir / "Bootstrapper Setup.exe"
        self.assertEqual(installer.read_bytes()[:2], b"MZ")
        self.assertEqual((self.home / "wine-ran").read_text().splitlines(),
                         [str(self.install_dir), "./Bootstrapper Setup.exe"])
        self.shot("4-bootstrapper")
        s.click_button("Suivant")

        self.at_step(5)
        config = self.install_dir / "OpenWF" / "Client Config.json"
        self.write_config(config)
        self.assertEqual(config.read_bytes(),
                         b'{\n  "disable_firewall_prompt": true,\n  "https_port": 443,\n'
                         b'  "secure_connections": true,\n  "server_host": "127.0.0.1",\n'
                         b'  "zeta": [\n    1,\n    2\n  ]\n}')
        self.assertEqual((config.parent / "Client Config.json.bak").read_bytes(), self.old_config)
        self.shot("5-config")
        s.click_button("Suivant")

        self.at_step(6)
        self.assertEqual(self.nav()[1]["label"].lower(), "terminer")
        self.assertIn("gold", self.nav()[1]["cls"])
        s.click_button('Créer un raccourci "Warframe Corvane" sur le Bureau')
        self.wait_text("Raccourci créé sur le Bureau.")
        entry = (self.home / "Desktop" / "Warframe Corvane.desktop").read_text()
        self.assertIn("Name=Warframe Corvane\n", entry)
        self.assertIn(f"Path={self.install_dir}\n", entry)
        self.assertIn("Warframe.x64.exe", entry)
        self.assertEqual((self.home / "gio-ran").read_text().splitlines(),
                         ["set", str(self.home / "Desktop" / "Warframe Corvane.desktop"),
                          "metadata::trusted", "true"])
        self.shot("6-finish")

        # Back through every step: each one resets the bar (Back disabled only on step 0).
        for index in range(5, -1, -1):
            s.click_button("‹ Retour")
            self.at_step(index)
            self.assertEqual(self.nav()[0]["disabled"], index == 0)
            self.assertEqual(self.nav()[1]["label"].lower(), "suivant")
            self.assertNotIn("gold", self.nav()[1]["cls"])
        # And forward again on what the wizard already holds.
        for index in range(1, 5):
            s.click_button("Suivant")
            self.at_step(index)
        s.click_button("Suivant")
        self.at_step(5)
        self.write_config(config)
        s.click_button("Suivant")
        self.at_step(6)
        # The finish step opens the log with the desktop's handler.
        s.click_button("Ouvrir le journal")
        ran = self.home / "xdg-open-ran"
        wait_for("xdg-open", ran.exists)
        self.assertEqual(ran.read_text().splitlines(), [str(self.log_path())])

        try:
            s.click_button("Terminer")
        except harness.WebDriverError:
            pass  # the window may go before the click's answer does
        self.assertEqual(s.wait_exit_status(), 0)
        self.check_support_log()

    def log_path(self):
        return self.home / ".local" / "state" / APP_ID / "corvane-installer.log"

    def check_support_log(self):
        """The run's log: its first line names the program, every call has one answer line
        with its outcome, and the move and the download left their totals."""
        lines = self.log_path().read_text(encoding="utf-8").splitlines()
        self.assertIn("Installateur Warframe Corvane 0.1.0 started on Linux", lines[0])
        calls = {}
        answers = {}
        for line in lines[1:]:
            words = line.split(" ")
            if words[1] == "call":
                calls[words[2]] = words[3]
            elif words[1] == "answer":
                self.assertRegex(line, r" answer \d+ \S+ \d+ ms (ok|error .+)$")
                answers[words[2]] = words[3]
        self.assertTrue(calls)
        self.assertEqual(calls, answers)
        for name in ("install_downloaded_depot", "write_client_config", "create_desktop_shortcut",
                     "open_support_log"):
            self.assertIn(name, calls.values())
        self.assertTrue(any(" move: " in line for line in lines), lines)
        self.assertTrue(any(" download: " in line for line in lines), lines)

    def test_server_step_outcomes(self):
        s = self.s
        self.set_launcher("mode=empty")
        s.click_button("Suivant")
        self.at_step(1)
        empty_line = "Connecté à corvane — version de jeu requise : non publiée pour le moment."
        self.wait_text(empty_line)

        # A later failure keeps the record and shows the exact banner, with a retry.
        self.set_launcher("mode=404")
        s.click_button("‹ Retour")
        self.at_step(0)
        s.click_button("Suivant")
        self.wait_text("Impossible de joindre le serveur : Error: HTTP 404")
        self.assertIn(empty_line, self.page_text())
        self.shot("1-server-404")

        self.set_launcher("mode=ok")
        s.click_button("Réessayer")
        self.wait_text("Connecté à Corvane — version de jeu requise : 2024.12.19.18.00.")
        self.assertNotIn("Impossible de joindre le serveur", self.page_text())

    def set_launcher(self, query):
        with urllib.request.urlopen(f"http://127.0.0.1:18480/__fixture/launcher?{query}",
                                    timeout=10) as answer:
            answer.read()

    def write_config(self, config):
        self.wait_text('"server_host": "127.0.0.1"')  # the preview
        self.s.click_button("Écrire le fichier")
        self.wait_text(f"Écrit : {config}")


if __name__ == "__main__":
    unittest.main()
