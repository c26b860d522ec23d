import { STEP_HEADINGS } from '../steps';

/** The numbered head that opens pages 1 to 6. */
export function SectionHead({ step }: { step: 1 | 2 | 3 | 4 | 5 | 6 }) {
  const { badge, heading } = STEP_HEADINGS[step];
  return (
    <div class="section-head">
      <span class="section-num">{badge}</span>
      <h2>{heading}</h2>
    </div>
  );
}
