import { cleanup } from '@testing-library/preact';
import { afterEach, vi } from 'vitest';
import { setBridge } from '../src/bridge';
import { takeContractFaults } from './fakeHost';

afterEach(() => {
  cleanup();
  setBridge(undefined);
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  const faults = takeContractFaults();
  if (faults.length > 0) throw new Error(`Calls the backend would not take as sent:\n${faults.join('\n')}`);
});
