"""Starts an installed corvane-installer under a private Xvfb and checks what a desktop sees of it:
the window titled as the desktop entry's Name, WM_CLASS equal to its StartupWMClass (so docks
match the window to the entry's icon and name), the window icon, and the page painted inside.

usage: check_window.py PROGRAM DESKTOP_ENTRY
Reuses the end-to-end tests' X helpers; the program is a release build, which WebDriver cannot
drive, so it is read from the X server only."""

import configparser
import os
import subprocess
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests" / "e2e"))
import harness  # noqa: E402
from harness import wait_for  # noqa: E402
from test_window import x_window  # noqa: E402


def desktop_entry(path):
    parser = configparser.ConfigParser(interpolation=None)
    parser.optionxform = str  # keys are case-sensitive
    parser.read(path, encoding="utf-8")
    return parser["Desktop Entry"]


def xprop(display, window, prop):
    return subprocess.run(["xprop", "-display", display, "-id", window, prop],
                          capture_output=True, text=True, check=True).stdout


def geometry(display, window):
    info = subprocess.run(["xwininfo", "-display", display, "-id", window],
                          capture_output=True, text=True, check=True).stdout
    fields = dict(line.strip().split(":", 1) for line in info.splitlines() if ":" in line)
    return tuple(int(fields[k]) for k in ("Absolute upper-left X", "Absolute upper-left Y",
                                           "Width", "Height"))


def spread(display, x, y, width, height):
    """Standard deviation of the window's pixels: 0 for a view that painted nothing."""
    xwd = subprocess.run(["xwd", "-root", "-silent", "-display", display],
                         capture_output=True, check=True).stdout
    return float(subprocess.run(
        ["convert", "xwd:-", "-crop", f"{width}x{height}+{x}+{y}", "+repage",
         "-format", "%[fx:standard_deviation]", "info:"],
        input=xwd, capture_output=True, check=True).stdout)


def main(program, entry_path):
    entry = desktop_entry(entry_path)
    title, wm_class = entry["Name"], entry["StartupWMClass"]
    x = harness.Xvfb()
    home = tempfile.TemporaryDirectory(prefix="corvane-package-")
    # As the end-to-end tests run it: Xvfb has no GPU, so without compositing off the view
    # stays blank. The scratch home keeps whatever the toolkit writes off the real one.
    env = dict(os.environ, DISPLAY=x.display, NO_AT_BRIDGE="1", GDK_BACKEND="x11",
               WEBKIT_DISABLE_DMABUF_RENDERER="1", WEBKIT_DISABLE_COMPOSITING_MODE="1",
               HOME=home.name, XDG_CONFIG_HOME=f"{home.name}/.config",
               XDG_CACHE_HOME=f"{home.name}/.cache", XDG_DATA_HOME=f"{home.name}/.local/share",
               XDG_STATE_HOME=f"{home.name}/.local/state")
    app = subprocess.Popen([program], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    try:
        def viewable():
            found = x_window(x.display, title)
            return found and "IsViewable" in subprocess.run(
                ["xwininfo", "-display", x.display, "-id", found[2]],
                capture_output=True, text=True).stdout and found
        window = wait_for(f"a window titled {title!r}", viewable, timeout=30)[2]

        got = xprop(x.display, window, "WM_CLASS").split("=", 1)[1].strip()
        want = f'"{wm_class}", "{wm_class}"'
        assert got == want, f"WM_CLASS is {got}, the desktop entry says {want}"
        assert "Icon (128 x 128)" in xprop(x.display, window, "_NET_WM_ICON"), "no window icon"
        box = geometry(x.display, window)
        wait_for("the page painted in the window", lambda: spread(x.display, *box) > 0.02,
                 timeout=30, interval=0.5)
        print(f"window {title!r} ({box[2]}x{box[3]}), WM_CLASS {got}, page painted: "
              f"{x.screenshot('package-window')}")
        assert app.poll() is None, f"the program ended with status {app.returncode}"
    finally:
        app.terminate()
        try:
            _, err = app.communicate(timeout=10)
        except subprocess.TimeoutExpired:
            app.kill()
            _, err = app.communicate()
        x.stop()
        home.cleanup()
        if err.strip():
            print(err.decode(errors="replace"), file=sys.stderr)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
