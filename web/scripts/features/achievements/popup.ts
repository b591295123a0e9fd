// The reward popup at the top of the workspace: announces unlocks one after another, each shown
// for a while, faded out, then the next.
import { byId } from '../../core/dom';
import type { Announcement } from './texts';

const SHOW_MS = 3200;
// The popup's fade (see its style), so one announcement has gone before the next comes.
const FADE_MS = 400;

export class RewardPopup {
  private readonly queue: Announcement[] = [];
  private running = false;
  private readonly popup = byId('ach-reward-popup');
  private readonly icon = byId('ach-reward-icon');
  private readonly name = byId('ach-reward-name');
  private readonly desc = byId('ach-reward-desc');

  announce(items: readonly Announcement[]): void {
    this.queue.push(...items);
    if (!this.running) void this.run();
  }

  /** Drops the announcements not yet shown (after a reset they no longer hold). */
  cancelPending(): void {
    this.queue.length = 0;
  }

  private async run(): Promise<void> {
    this.running = true;
    for (let next = this.queue.shift(); next; next = this.queue.shift()) {
      this.icon.textContent = next.icon;
      this.name.textContent = next.name;
      this.desc.textContent = next.description;
      this.popup.classList.add('visible');
      await wait(SHOW_MS);
      this.popup.classList.remove('visible');
      await wait(FADE_MS);
    }
    this.running = false;
  }
}

const wait = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));
