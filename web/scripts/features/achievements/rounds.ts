// When achievements are measured: once after each change to the set of loaded tracks (or their
// surface results) and once when the fog of war reports its hexes, never inside the change itself.
// Changes that come together (a batch of files is one library change; a profile sets its parts and
// then its tracks) share one round, which runs on a later task, off the path of intake. Pure: no
// DOM.
import type { Library } from '../../core/library';
import { rideOf } from '../../rides/ride';
import { nextTask } from '../../core/time-slice';
import type { Exploration } from './measures';
import { measureAll, unlockNew, UnlockRecord, type AchievementResult } from './model';

export interface Round {
  readonly results: readonly AchievementResult[];
  // Achievements unlocked by this round, in the order their goals were met.
  readonly unlocked: readonly AchievementResult[];
}

export class MeasuringRounds {
  private exploration: Exploration | undefined;
  // Whether the explored hexes belong to the tracks loaded now. The fog may report before this
  // listener hears of a change (when it needs no new walks it reports within the change), so a
  // report in the same turn as the change counts as current.
  private explorationCurrent = false;
  private reportedThisTurn = false;
  private pending: Promise<void> | undefined;
  private last: Round | undefined;
  private rounds = 0;

  constructor(
    private readonly library: Library,
    readonly record: UnlockRecord,
    private readonly onRound: (round: Round) => void,
    private readonly now: () => number = Date.now,
  ) {
    library.subscribe((change) => {
      if (change.kind === 'color' || change.kind === 'visibility') return;
      if (!this.reportedThisTurn) this.explorationCurrent = false;
      this.schedule();
    });
  }

  /** Takes the fog's latest report of the explored hexes. */
  setExploration(exploration: Exploration): void {
    this.exploration = exploration;
    this.explorationCurrent = true;
    this.reportedThisTurn = true;
    queueMicrotask(() => (this.reportedThisTurn = false));
    this.schedule();
  }

  /** The results of the last round (measured now if none ran yet). */
  get latest(): Round {
    return (this.last ??= { results: this.measure(), unlocked: [] });
  }

  /** How many rounds have run. */
  get count(): number {
    return this.rounds;
  }

  /** Measures again on a later task without a change of the tracks (after the record was cleared). */
  remeasure(): void {
    this.schedule();
  }

  /** Resolves once no round is waiting. */
  async whenIdle(): Promise<void> {
    while (this.pending) await this.pending;
  }

  private measure(): AchievementResult[] {
    return measureAll({ rides: this.library.tracks().map(rideOf), exploration: this.exploration });
  }

  private schedule(): void {
    this.pending ??= nextTask().then(() => {
      this.pending = undefined;
      this.rounds++;
      const results = this.measure();
      const unlocked = unlockNew(results, this.record, { nowMs: this.now(), explorationCurrent: this.explorationCurrent });
      this.last = { results, unlocked };
      this.onRound(this.last);
    });
  }
}
