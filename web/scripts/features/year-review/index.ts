// The year in review: a shareable image of one year of riding, opened from the tool stack.
import type { FeatureContext, Globals } from '../context';
import { YearInReview } from './view';

export function install({ library, engine, events }: FeatureContext): Globals {
  const review = new YearInReview(library, engine, events);
  return {
    YEARREVIEW: {
      open: () => review.open(),
      close: () => review.close(),
      prevYear: () => review.prevYear(),
      nextYear: () => review.nextYear(),
      exportPNG: () => review.exportPNG(),
    },
  };
}
