/**
 * The depot move the page started. It belongs to the page, not to a showing of step 4: a move
 * can copy for minutes, and leaving the step and coming back must neither lose sight of it nor
 * offer to start it again.
 */
import { useLayoutEffect, useRef, useState } from 'preact/hooks';
import { errorText } from './bridge';
import {
  cancelLongWork,
  installDownloadedDepot,
  onDepotMoveProgress,
  type DepotMovePayload,
} from './commands';

export interface RunningMove {
  readonly contentDir: string;
  readonly installDir: string;
  /** The last progress event, null until the first. */
  readonly progress: DepotMovePayload | null;
  /** Cancel was asked and the move has not answered yet. */
  readonly cancelling: boolean;
}

export type MoveOutcome = { ok: true } | { ok: false; error: string };

interface Watcher {
  changed(): void;
  ended(outcome: MoveOutcome): void;
}

let running: RunningMove | null = null;
// A failure nobody watched end, kept for the next showing. A success needs no keeping: the
// step's entry check finds the moved game.
let missedFailure: string | null = null;
// Which move is current: the answer of a forgotten one changes nothing.
let token = {};
const watchers = new Set<Watcher>();

function changed(): void {
  for (const w of [...watchers]) w.changed();
}

/** Starts the move unless one runs: the backend takes one at a time. False when refused. */
export function startDepotMove(contentDir: string, installDir: string): boolean {
  if (running) return false;
  const mine = (token = {});
  running = { contentDir, installDir, progress: null, cancelling: false };
  missedFailure = null;
  const stopProgress = onDepotMoveProgress((progress) => {
    if (token !== mine || !running) return;
    running = { ...running, progress };
    changed();
  });
  const end = (outcome: MoveOutcome) => {
    stopProgress();
    if (token !== mine) return;
    running = null;
    if (watchers.size === 0) {
      if (!outcome.ok) missedFailure = outcome.error;
    } else {
      for (const w of [...watchers]) w.ended(outcome);
    }
    changed();
  };
  // The listener is set before the call, so no early event is lost.
  installDownloadedDepot(contentDir, installDir).then(
    () => end({ ok: true }),
    (e: unknown) => end({ ok: false, error: errorText(e) }),
  );
  changed();
  return true;
}

/**
 * Asks the backend to stop the running move, which then ends with `CANCELLED`. Asked once: the
 * request stays pending in the store, so a showing after Back and forward sees it too.
 */
export function cancelDepotMove(): void {
  if (!running || running.cancelling) return;
  const mine = token;
  running = { ...running, cancelling: true };
  changed();
  // A refused request leaves the move running: Cancel is offered again.
  cancelLongWork().catch(() => {
    if (token !== mine || !running) return;
    running = { ...running, cancelling: false };
    changed();
  });
}

/** Forgets any move, as a fresh page would (tests). */
export function forgetDepotMove(): void {
  token = {};
  running = null;
  missedFailure = null;
  watchers.clear();
}

/**
 * The running move, followed for as long as the caller is shown. `onEnded` hears how a move
 * ends while shown, and, once on showing, a failure that happened while nobody was.
 */
export function useDepotMove(onEnded: (outcome: MoveOutcome) => void): RunningMove | null {
  const [move, setMove] = useState(running);
  const latest = useRef(onEnded);
  latest.current = onEnded;
  // Layout effect: a passive cleanup waits for the next paint, and a move ending meanwhile would
  // go to a step already left instead of being kept for the next showing.
  useLayoutEffect(() => {
    const watcher: Watcher = {
      changed: () => setMove(running),
      ended: (outcome) => latest.current(outcome),
    };
    watchers.add(watcher);
    // The move may have moved on between the first render and now.
    setMove(running);
    const missed = missedFailure;
    missedFailure = null;
    if (missed !== null) latest.current({ ok: false, error: missed });
    return () => {
      watchers.delete(watcher);
    };
  }, []);
  return move;
}
