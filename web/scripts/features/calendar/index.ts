// The calendar heatmap: a year of rides day by day, opened from the tool stack.
import type { FeatureContext, Globals } from '../context';
import { CalendarHeatmap } from './view';

export function install({ library, selectTrack }: FeatureContext): Globals {
  const heatmap = new CalendarHeatmap(library, selectTrack);
  return {
    CALHEAT: {
      open: () => heatmap.open(),
      close: () => heatmap.close(),
      prevYear: () => heatmap.prevYear(),
      nextYear: () => heatmap.nextYear(),
      setMode: (value: string) => heatmap.setMode(value),
      exportPNG: () => heatmap.exportPNG(),
      closeDayPanel: () => heatmap.closeDayPanel(),
    },
  };
}
