import type { FunctionComponent } from 'preact';
import { useCallback, useState } from 'preact/hooks';
import { render } from '@testing-library/preact';
import {
  defaultNav,
  mergeNav,
  type CtxUpdater,
  type NavPatch,
  type NavState,
  type StepProps,
  type WizardContext,
} from '../src/types';
import type { StatusKind } from '../src/components/StatusBanner';

/** Shows one page the way the shell does, keeping the shared state and the merged nav state. */
export function renderStep(Page: FunctionComponent<StepProps>, initial: WizardContext) {
  const state: { ctx: WizardContext; nav: NavState } = { ctx: initial, nav: { ...defaultNav } };
  function Harness() {
    const [ctx, setCtxState] = useState(initial);
    state.ctx = ctx;
    const setCtx = useCallback((u: CtxUpdater) => setCtxState((prev) => u(prev)), []);
    const setNav = useCallback((patch: NavPatch) => {
      state.nav = mergeNav(state.nav, patch);
    }, []);
    return <Page ctx={ctx} setCtx={setCtx} setNav={setNav} />;
  }
  return { ...render(<Harness />), state };
}

/** The message of the first banner of a kind, without the buttons an error banner offers. */
export function bannerText(container: Element, kind: StatusKind): string | undefined {
  return container.querySelector(`.status.${kind} .status-text`)?.textContent ?? undefined;
}
