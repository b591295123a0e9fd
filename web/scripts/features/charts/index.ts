// The charts preview: activity series and patterns as cards, opened from its own button.
import type { FeatureContext, Globals } from '../context';
import { ChartsPreview } from './view';

export function install({ library }: FeatureContext): Globals {
  const preview = new ChartsPreview(library);
  return {
    CHARTSPREVIEW: {
      open: () => preview.open(),
      close: () => preview.close(),
      setRange: (value: string) => preview.setRange(value),
    },
  };
}
