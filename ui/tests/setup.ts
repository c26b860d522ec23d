import { cleanup } from '@testing-library/preact';
import { afterEach, vi } from 'vitest';
import { setBridge } from '../src/bridge';
import { forgetDepotMove } from '../src/depotMove';
import { takeContractFaults } from './fakeHost';

afterEach(() => {
  cleanup();
  setBridge(undefined);
  // A move outlives its step by design: each test starts as a fresh page.
  forgetDepotMove();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  const faults = takeContractFaults();
  if (faults.length > 0) throw new Error(`Calls the backend would not take as sent:\n${faults.join('\n')}`);
});
