// Achievements: goals measured against the loaded tracks, unlocked once met, kept in the web
// view's storage and in profiles, announced by the reward popup and browsed in their overlay.
import type { FeatureContext, Globals } from '../context';
import { ACHIEVEMENTS } from './catalogue';
import { MeasuringRounds } from './rounds';
import { RewardPopup } from './popup';
import { loadStoredRecord, registerAchievementsProfilePart, storeRecord } from './record-store';
import { announcements } from './texts';
import { AchievementsView } from './view';

function webStorage(): Storage | undefined {
  try {
    return window.localStorage;
  } catch {
    return undefined; // storage refused by the web view's settings
  }
}

export function install({ library, events, profileParts }: FeatureContext): Globals {
  const storage = webStorage();
  const record = loadStoredRecord(storage);
  const popup = new RewardPopup();
  // The round after a reset unlocks again what the loaded tracks already meet, without a popup
  // for each: the user has just seen them in the overlay.
  let quietRound = false;
  const rounds = new MeasuringRounds(library, record, ({ unlocked }) => {
    if (unlocked.length > 0) {
      storeRecord(storage, record);
      if (!quietRound) popup.announce(announcements(unlocked.map((r) => r.achievement)));
    }
    quietRound = false;
    if (view.isOpen) view.render();
  });
  const view = new AchievementsView(record, () => rounds.latest.results);
  events.on('hex-discovery', (summary) => rounds.setExploration(summary));
  registerAchievementsProfilePart(profileParts, record, () => {
    storeRecord(storage, record);
    if (view.isOpen) view.render();
  });

  return {
    ACHIEVEMENTS: {
      open: () => view.open(),
      close: () => view.close(),
      render: () => view.render(),
      reset: () => {
        if (record.size > 0 && !window.confirm(`Clear all ${record.size} unlocked achievements of ${ACHIEVEMENTS.length}?`)) return;
        record.clear();
        popup.cancelPending();
        storeRecord(storage, record);
        view.render();
        quietRound = true;
        rounds.remeasure();
      },
      // For tests and tools: rounds of measuring and the record.
      rounds,
    },
  };
}
