import type { FunctionComponent } from 'preact';
import { useCallback, useLayoutEffect, useRef, useState } from 'preact/hooks';
import {
  defaultNav,
  initialContext,
  mergeNav,
  type CtxUpdater,
  type NavPatch,
  type NavState,
  type StepProps,
  type WizardContext,
} from '../types';
import { WelcomeStep } from './WelcomeStep';
import { ServerStep } from './ServerStep';
import { InstallStep } from './InstallStep';
import { VersionStep } from './VersionStep';
import { BootstrapperStep } from './BootstrapperStep';
import { ConfigStep } from './ConfigStep';
import { FinishStep } from './FinishStep';

/** The pages in wizard order; navigation uses this list's length. */
export const STEPS: FunctionComponent<StepProps>[] = [
  WelcomeStep,
  ServerStep,
  InstallStep,
  VersionStep,
  BootstrapperStep,
  ConfigStep,
  FinishStep,
];

export function WizardShell() {
  const [step, setStep] = useState(0);
  const [ctx, setCtxState] = useState<WizardContext>(initialContext);
  const [nav, setNavState] = useState<NavState>(defaultNav);
  const wrap = useRef<HTMLDivElement>(null);
  const focusedStep = useRef(step);

  // Stable identities, so a page's effects never rerun because the shell redrew.
  const setCtx = useCallback((update: CtxUpdater) => setCtxState((prev) => update(prev)), []);
  const setNav = useCallback(
    (patch: NavPatch) => setNavState((prev) => mergeNav(prev, patch)),
    [],
  );

  const goTo = (index: number) => {
    setNavState(defaultNav);
    setStep(index);
  };
  const back = () => {
    if (step > 0) goTo(step - 1);
  };
  const next = () => {
    if (nav.onNext) {
      nav.onNext();
      return;
    }
    if (step + 1 < STEPS.length) goTo(step + 1);
  };

  // A new step is read from its heading, and the next Tab starts at the top of its content.
  // At start-up focus stays where the system put it: the page already starts at the top.
  useLayoutEffect(() => {
    if (focusedStep.current === step) return;
    focusedStep.current = step;
    wrap.current?.querySelector<HTMLElement>('h1, h2')?.focus();
  }, [step]);

  const Page = STEPS[step]!;
  return (
    <div class="app-shell">
      <div class="app-body">
        <div class="app-wrap" ref={wrap}>
          {/* keyed by index: every step change discards the previous page and its state */}
          <Page key={step} ctx={ctx} setCtx={setCtx} setNav={setNav} />
        </div>
      </div>
      <div class="app-nav">
        <button type="button" class="secondary" disabled={!nav.showBack} onClick={back}>
          ‹ Retour
        </button>
        <button type="button" class={nav.nextStyle} disabled={!nav.nextEnabled} onClick={next}>
          {nav.nextLabel}
        </button>
      </div>
    </div>
  );
}
