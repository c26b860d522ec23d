"""Every step for keyboard and screen-reader users, in the real window: axe-core's WCAG 2.1 A/AA
rules on each state of the wizard, the roles and names the engine gives what the page
announces, a walk from the welcome step to "Terminer" with the keyboard alone, and the reduced
motion setting. Same fixture as test_wizard (fixture server on 127.0.0.1:18480, fake HOME with
a downloaded depot), with a fake `wine` that waits for the test's go, so the installer's
download bar can be looked at while it shows."""

import tempfile
import unittest
import urllib.request
from pathlib import Path

import harness
from harness import ENTER, SPACE, TAB, wait_for
from test_window import TITLE
from test_wizard import HEADINGS, WizardFixture

AXE = Path(__file__).resolve().parents[2] / "ui" / "node_modules" / "axe-core" / "axe.min.js"
AXE_TAGS = ["wcag2a", "wcag2aa", "wcag21a", "wcag21aa"]
# The registration page on the dev build's server origin (the fixture server).
REGISTRATION = "http://127.0.0.1:18480/webui/corvane-register.html"
# Text/background pairs under WCAG AA that the theme keeps on purpose, as axe reports them
# (fgColor, bgColor); each one is listed with its ratio in the README's "Accessibilité"
# section. None today: no text of the theme is under AA.
DOCUMENTED_CONTRAST = frozenset()

FAKE_WINE = """#!/bin/sh
while [ ! -e "$HOME/wine-go" ]; do sleep 0.05; done
echo "wine: installer finished"
"""
SHORTCUT = 'Créer un raccourci "Warframe Corvane" sur le Bureau'

RUN_AXE = """
const [tags, done] = [arguments[0], arguments[arguments.length - 1]];
axe.run(document, {runOnly: {type: 'tag', values: tags}}).then(
  r => done(r.violations.map(v => ({id: v.id, impact: v.impact, help: v.help,
    nodes: v.nodes.map(n => ({target: n.target.join(' '), html: n.html,
      data: [...n.any, ...n.all, ...n.none].map(c => c.data).filter(d => d)}))}))),
  e => done([{id: 'axe-error', impact: null, help: String(e), nodes: [{target: '', html: '', data: []}]}]));
"""


def unexplained(violations):
    """Readable lines for the violations, less the documented contrast pairs."""
    lines = []
    for v in violations:
        for node in v["nodes"]:
            if v["id"] == "color-contrast" and any(
                    (d.get("fgColor"), d.get("bgColor")) in DOCUMENTED_CONTRAST
                    for d in node["data"] if isinstance(d, dict)):
                continue
            lines.append(f"{v['id']} ({v['impact']}): {v['help']} at {node['target']}: "
                         f"{node['html'][:160]}")
    return lines


class A11yFixture(WizardFixture):
    fake_wine = FAKE_WINE
    tmp_prefix = "corvane-a11y-"

    def setUp(self):
        if not AXE.is_file():
            self.fail(f"{AXE} is missing: install the page's dependencies (npm ci in ui/)")
        super().setUp()

    def heading(self):
        return self.s.text(".panel h1, .panel h2")

    def at_step(self, index):
        wait_for(f"step {index}", lambda: self.heading() == HEADINGS[index])

    def wait_text(self, text):
        wait_for(repr(text), lambda: text in (self.s.text(".panel") or ""))

    def wait_button(self, label):
        wait_for(f"button {label!r} enabled", lambda: self.s.js(
            "return [...document.querySelectorAll('button')].some("
            " b => b.textContent.trim() === arguments[0] && !b.disabled);", label))

    def set_launcher(self, query):
        with urllib.request.urlopen(f"http://127.0.0.1:18480/__fixture/launcher?{query}",
                                    timeout=10) as answer:
            answer.read()

    def recorded(self):
        return self.opened.read_text().splitlines() if self.opened.exists() else []


class Axe(A11yFixture):
    def axe(self, state):
        """Runs axe on the page as it is and keeps what it finds under `state`."""
        if not self.s.js("return typeof window.axe === 'object';"):
            self.s.js(AXE.read_text() + "\n;")
        for line in unexplained(self.s.run(RUN_AXE, AXE_TAGS)):
            self.problems.append(f"{state}: {line}")

    def accessible(self, css):
        return [self.s.accessible(e) for e in self.s.find_all(css)]

    def roles(self, css):
        return [role for role, _ in self.accessible(css)]

    def test_every_step_and_state_passes_axe(self):
        s = self.s
        self.problems = []
        self.at_step(0)
        self.assertEqual(s.js("return [document.documentElement.lang, document.title];"),
                         ["fr", TITLE])
        link = s.find("a")
        self.assertEqual(s.js("return arguments[0].href;", {harness.ELEMENT: link}), REGISTRATION)
        self.assertEqual(s.accessible(link), ("link", REGISTRATION))
        self.axe("0 welcome")
        s.click_button("Suivant")

        self.at_step(1)
        self.wait_text("Connecté à Corvane")
        self.axe("1 server")
        self.set_launcher("mode=404")
        s.click_button("‹ Retour")
        self.at_step(0)
        s.click_button("Suivant")
        self.wait_text("Impossible de joindre le serveur")
        self.assertEqual(self.roles(".status"), ["alert"])
        self.axe("1 server unreachable")
        self.set_launcher("mode=ok")
        s.click_button("Réessayer")
        self.wait_button("Suivant")
        s.click_button("Suivant")

        self.at_step(2)
        self.wait_text("Warframe n'est pas encore installé ici")
        self.axe("2 install")
        s.click_button("Suivant")

        self.at_step(3)
        s.click_button("Copier la commande")
        self.wait_text("Commande copiée")
        self.axe("3 version")
        s.click_button("Suivant")

        self.at_step(4)
        self.wait_text(f"Fichiers téléchargés détectés dans {self.depot}")
        self.assertEqual(self.roles(".status"), ["status", "status"])
        self.axe("4 bootstrapper, depot found")
        s.click_button("Déplacer les fichiers ici")
        s.click_button("Lancer le Bootstrapper")
        # The installer is downloaded; the fake wine holds the run until the go.
        wait_for("the full download bar", lambda: s.js(
            "const b = document.querySelector('[role=progressbar]');"
            "return b && b.getAttribute('aria-valuenow') === '100';"))
        bar = s.find("[role=progressbar]")
        self.assertEqual(s.accessible(bar), ("progressbar", "Téléchargement du Bootstrapper"))
        self.assertEqual(s.js("const b = arguments[0]; return ['aria-valuemin', 'aria-valuemax',"
                              " 'aria-valuetext'].map(a => b.getAttribute(a));",
                              {harness.ELEMENT: bar}), ["0", "100", "100\u00a0%"])
        self.axe("4 bootstrapper, download bar")
        (self.home / "wine-go").touch()
        self.wait_text("Terminé.")
        self.assertEqual(self.accessible("pre[role=log]"), [("log", "Sortie du Bootstrapper")])
        self.assertIn("wine: installer finished", s.text("pre[role=log]"))
        self.axe("4 bootstrapper, run done")
        s.click_button("Suivant")

        self.at_step(5)
        self.wait_text('"server_host": "127.0.0.1"')
        s.click_button("Écrire le fichier")
        self.wait_text("Écrit : ")
        self.axe("5 config written")
        s.click_button("Suivant")

        self.at_step(6)
        self.axe("6 finish")
        s.click_button(SHORTCUT)
        self.wait_text("Raccourci créé sur le Bureau.")
        self.axe("6 shortcut made")

        if self.problems:
            self.fail("axe found:\n" + "\n".join(self.problems))


class Keyboard(A11yFixture):
    RING = ("const e = document.activeElement, cs = getComputedStyle(e);"
            "return e.matches(':focus-visible') && cs.outlineStyle !== 'none'"
            " && parseFloat(cs.outlineWidth) >= 2;")

    def cycle(self):
        """Tabs from the focus until it comes round again: every Tab stop of the page, in
        order, starting after the focus, each with a visible focus ring. Leaves the focus on
        the first one."""
        stops, ringless = [], []
        for _ in range(12):
            self.s.press(TAB)
            here = self.s.focused()
            if stops and here == stops[0]:
                self.assertEqual(ringless, [], "stops without a focus ring")
                return stops
            stops.append(here)
            if not self.s.js(self.RING):
                ringless.append(here)
        self.fail(f"Tab never came round: {stops}")

    def tab_to(self, stop):
        for _ in range(12):
            if self.s.focused() == stop:
                return
            self.s.press(TAB)
        self.fail(f"Tab never reached {stop!r}")

    def assert_focus(self, stop):
        try:
            wait_for(f"focus on {stop!r}", lambda: self.s.focused() == stop, timeout=5)
        except AssertionError:
            self.assertEqual(self.s.focused(), stop)

    def assert_heading_focused(self, index):
        self.at_step(index)
        self.assert_focus(f"{'h1' if index == 0 else 'h2'}: {HEADINGS[index]}")

    def test_from_welcome_to_terminer_with_the_keyboard_alone(self):
        s = self.s
        back, next_ = "button: ‹ Retour", "button: Suivant"
        self.at_step(0)
        # At start-up focus stays where it is: the page already starts at the top.
        self.assertEqual(s.focused(), "body")
        link = "a: " + REGISTRATION
        self.assertEqual(self.cycle(), [link, next_])  # Back is disabled there
        s.press(ENTER)
        wait_for("the registration page opened outside", lambda: self.recorded() == [REGISTRATION])
        self.at_step(0)  # the link opens outside; the wizard stays
        self.tab_to(next_)
        s.press(ENTER)

        self.assert_heading_focused(1)
        self.wait_button("Suivant")
        self.assertEqual(self.cycle(), [back, next_])
        s.press(ENTER)  # Back, from the first stop
        self.assert_heading_focused(0)
        self.assertEqual(self.cycle(), [link, next_])
        s.press(TAB)
        s.press(ENTER)

        self.assert_heading_focused(1)
        self.wait_button("Suivant")
        self.tab_to(next_)
        s.press(ENTER)

        self.assert_heading_focused(2)
        self.wait_button("Suivant")
        self.assertEqual(self.cycle(), ["button: Changer...", "button: Choisir un dossier...",
                                        back, next_])
        s.press(TAB, shift=True)  # round backwards, to Next
        self.assert_focus(next_)
        s.press(ENTER)

        self.assert_heading_focused(3)
        self.assertEqual(self.cycle(), ["button: Copier la commande",
                                        "button: Ouvrir la console Steam", back, next_])
        s.press(TAB)
        s.press(SPACE)
        wait_for("the Steam console opened", lambda: self.recorded()[1:] == ["steam://nav/console"])
        self.tab_to(next_)
        s.press(ENTER)

        self.assert_heading_focused(4)
        self.wait_text("Fichiers téléchargés détectés")
        self.assertEqual(self.cycle(), ["button: Revérifier", "button: Déplacer les fichiers ici",
                                        back])  # Next waits for the game
        s.press(TAB)
        s.press(ENTER)
        self.wait_button("Lancer le Bootstrapper")
        (self.home / "wine-go").touch()
        self.tab_to("button: Lancer le Bootstrapper")
        s.press(ENTER)
        self.wait_text("Terminé.")
        self.wait_button("Lancer le Bootstrapper")
        self.tab_to("button: Lancer le Bootstrapper")
        # The output box scrolls, so it is a stop of its own.
        self.assertEqual(self.cycle(), ["pre: Sortie du Bootstrapper", back, next_,
                                        "button: Lancer le Bootstrapper"])
        self.tab_to(next_)
        s.press(ENTER)

        self.assert_heading_focused(5)
        self.wait_text('"server_host": "127.0.0.1"')
        self.assertEqual(self.cycle(), ["button: Écrire le fichier", back])
        s.press(ENTER)
        self.wait_text("Écrit : ")
        self.wait_button("Suivant")
        self.tab_to(next_)
        s.press(ENTER)

        self.assert_heading_focused(6)
        self.wait_button("Terminer")
        finish = "button: Terminer"
        self.assertEqual(self.cycle(), [f"button: {SHORTCUT}", "button: Ouvrir le journal", back,
                                        finish])
        s.press(SPACE)
        self.wait_text("Raccourci créé sur le Bureau.")
        self.assertTrue((self.home / "Desktop" / "Warframe Corvane.desktop").is_file())
        self.tab_to(finish)
        s.press(TAB, shift=True)
        self.assert_focus(back)
        s.press(TAB)
        self.assert_focus(finish)
        try:
            s.press(ENTER)
        except harness.WebDriverError:
            pass  # the window may go before the key's answer does
        self.assertEqual(s.wait_exit_status(), 0)


class ReducedMotion(unittest.TestCase):
    # Every element and pseudo-element of the page: the longest transition and animation.
    LONGEST = """
    const seconds = v => Math.max(...v.split(',').map(t => parseFloat(t) * (t.trim().endsWith('ms') ? 0.001 : 1)));
    let longest = 0;
    for (const e of document.querySelectorAll('*'))
      for (const pseudo of [null, '::before', '::after']) {
        const cs = getComputedStyle(e, pseudo);
        longest = Math.max(longest, seconds(cs.transitionDuration), seconds(cs.animationDuration));
      }
    return [matchMedia('(prefers-reduced-motion: reduce)').matches, longest];
    """

    def longest_motion(self, gtk_settings):
        """Opens the window with this GTK settings file (None: none) and measures."""
        with tempfile.TemporaryDirectory(prefix="corvane-motion-") as tmp:
            config = Path(tmp) / "config"
            (config / "gtk-3.0").mkdir(parents=True)
            if gtk_settings:
                (config / "gtk-3.0" / "settings.ini").write_text(gtk_settings)
            x = harness.Xvfb()
            try:
                s = harness.Session(x.display, env={"HOME": tmp, "XDG_CONFIG_HOME": str(config)},
                                    log_name="reduced-motion")
                try:
                    wait_for("the welcome page", lambda: s.text("h1"))
                    return s.js(self.LONGEST)
                finally:
                    s.close()
            finally:
                x.stop()

    def test_the_system_setting_stops_every_transition(self):
        # WebKitGTK answers prefers-reduced-motion from GTK's own animation setting.
        reduced, longest = self.longest_motion("[Settings]\ngtk-enable-animations=0\n")
        self.assertTrue(reduced)
        self.assertEqual(longest, 0)
        reduced, longest = self.longest_motion(None)
        self.assertFalse(reduced)
        self.assertGreater(longest, 0)


if __name__ == "__main__":
    unittest.main()
