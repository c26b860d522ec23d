import { STEP_HEADINGS } from '../steps';

/** The numbered head that opens pages 1 to 6. */
export function SectionHead({ step }: { step: 1 | 2 | 3 | 4 | 5 | 6 }) {
  const { badge, heading } = STEP_HEADINGS[step];
  return (
    <div class="section-head">
      <span class="section-num">{badge}</span>
      {/* focused by the shell on a step change, never a Tab stop */}
      <h2 tabIndex={-1}>{heading}</h2>
    </div>
  );
}
