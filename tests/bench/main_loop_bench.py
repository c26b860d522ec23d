#!/usr/bin/env python3
"""Main-loop round trip while the depot moves: a benchmark, not a test; it prints figures and
asserts nothing.

    cmake --build --preset dev --target corvane-installer
    python3 tests/bench/main_loop_bench.py [--size-mib 2048] [--files 4096] [--idle-calls 200]
                                           [--installer build/dev/src/host/corvane-installer]

Opens the real window under Xvfb, as the end-to-end tests do (tests/e2e: Xvfb, WebKitWebDriver,
the fixture server on 127.0.0.1:18480, so never beside an end-to-end run), with a generated
depot of real (incompressible, not sparse) data in a second Steam library on /dev/shm, a tmpfs,
while the install folder is in the temporary folder on disk: the move copies every byte. Then,
in the page, presses "Déplacer les fichiers ici" and calls `is_windows` (a no-op command) one
call after the other until the game is in place, each timed with performance.now(). Prints the
number of calls, their median and worst round trip, the same for calls made before the move,
and the move's length and progress events. Goal: worst round trip during the move <= 50 ms.
"""

import argparse
import os
import statistics
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]

# Calls `is_windows` `idle` times, then presses the move button and keeps calling until the
# step shows the game in place; answers every round trip in ms.
PROBE = """
const [idleCalls, done] = [arguments[0], arguments[arguments.length - 1]];
const bridge = window.__corvane;
const button = (label) =>
  [...document.querySelectorAll('button')].find(b => b.textContent.trim() === label);
const roundTrip = async () => {
  const start = performance.now();
  await bridge.invoke('is_windows', {});
  return performance.now() - start;
};
// The smallest step performance.now() takes here (engines coarsen it).
const clockStep = () => {
  let step = Infinity;
  for (let i = 0; i < 5; i++) {
    const from = performance.now();
    let to = from;
    while (to === from) to = performance.now();
    step = Math.min(step, to - from);
  }
  return step;
};
(async () => {
  const step = clockStep();
  const idle = [];
  for (let i = 0; i < idleCalls; i++) idle.push(await roundTrip());
  let events = 0;
  const stop = bridge.listen('depot-move-progress', () => { events++; });
  const start = performance.now();
  button('Déplacer les fichiers ici').click();
  const moving = [];
  while (!button('Lancer le Bootstrapper')) moving.push(await roundTrip());
  const seconds = (performance.now() - start) / 1000;
  stop();
  return {idle, moving, seconds, events, step};
})().then(done, e => done({error: String(e)}));
"""


def real_depot(size_mib, files):
    """`files` files of incompressible bytes, `size_mib` MiB in all, in 32 folders."""
    block = os.urandom(8 << 20)
    each = (size_mib << 20) // files

    def fill(depot):
        (depot / "Warframe.x64.exe").write_bytes(b"MZ game")
        for i in range(files):
            folder = depot / f"Folder{i % 32}"
            folder.mkdir(exist_ok=True)
            start = (i * 4099) % (len(block) - each) if each < len(block) else 0
            with open(folder / f"file{i}.bin", "wb") as f:
                left = each
                while left > 0:
                    piece = block[start:start + left]
                    f.write(piece)
                    left -= len(piece)
                    start = 0
    return fill


def figures(name, samples):
    ordered = sorted(samples)
    return (f"{name}: {len(samples)} calls, median {statistics.median(ordered):.2f} ms, "
            f"p99 {ordered[int(len(ordered) * 0.99)]:.2f} ms, worst {ordered[-1]:.2f} ms")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--size-mib", type=int, default=2048)
    parser.add_argument("--files", type=int, default=4096)
    parser.add_argument("--idle-calls", type=int, default=200)
    parser.add_argument("--installer", default=str(ROOT / "build/dev/src/host/corvane-installer"))
    o = parser.parse_args()
    # The harness reads these when imported.
    os.environ.setdefault("CORVANE_INSTALLER", os.path.abspath(o.installer))
    os.environ.setdefault("CORVANE_ARTIFACTS", str(ROOT / "build/dev/artifacts"))
    sys.path.insert(0, str(ROOT / "tests/e2e"))
    from test_move_progress import MoveWindow

    print(f"depot: {o.files} files, {o.size_mib} MiB on /dev/shm, moved into the temporary "
          f"folder; installer {os.environ['CORVANE_INSTALLER']}", flush=True)
    made = time.monotonic()
    window = MoveWindow(real_depot(o.size_mib, o.files), log_name="main-loop-bench")
    with window as w:
        print(f"depot written and window opened in {time.monotonic() - made:.1f} s", flush=True)
        w.to_move_step()
        # The move may outlast the session's default script timeout.
        w.s.request("POST", "/timeouts", {"script": 600_000})
        result = w.s.request("POST", "/execute/async",
                             {"script": PROBE, "args": [o.idle_calls]}, timeout=660)
        moved = (w.install_dir / "Warframe.x64.exe").is_file() and not w.depot.exists()
    if "error" in result:
        print(f"the page's probe failed: {result['error']}")
        return 1
    print(f"clock step in the page: {result['step']:.3f} ms")
    print(f"move: {result['seconds']:.2f} s, {result['events']} progress events, "
          f"{'complete' if moved else 'NOT complete'}")
    print(figures("before the move", result["idle"]))
    if not result["moving"]:
        print("during the move: no call (the move ended before the first answer)")
        return 1
    print(figures("during the move", result["moving"]))
    worst = max(result["moving"])
    print(f"worst round trip during the move {worst:.2f} ms (goal <= 50 ms: "
          f"{'met' if worst <= 50 else 'missed'})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
