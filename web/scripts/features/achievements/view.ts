// The achievements overlay: summary, category and status filters, the reset button and the cards
// grouped by category, rebuilt from the last round of measuring and the unlock record.
import { byId, h } from '../../core/dom';
import { ACHIEVEMENTS, CATEGORIES } from './catalogue';
import { groupForView, summarize, type AchievementResult, type StatusFilter, type UnlockRecord } from './model';
import { progressLabel, unlockDateLabel } from './texts';

const STATUS_FILTERS: readonly StatusFilter[] = ['all', 'unlocked', 'locked'];

export class AchievementsView {
  private readonly overlay = byId('achievements-overlay');
  private readonly summary = byId('ach-summary');
  private readonly categoryFilter = byId<HTMLSelectElement>('ach-cat-filter');
  private readonly statusFilter = byId<HTMLSelectElement>('ach-status-filter');
  private readonly list = byId('ach-categories');

  constructor(
    private readonly record: UnlockRecord,
    private readonly results: () => readonly AchievementResult[],
  ) {
    this.categoryFilter.replaceChildren(
      h('option', { value: 'all' }, 'All categories'),
      ...CATEGORIES.map((c) => h('option', { value: c.id }, c.name)),
    );
    this.categoryFilter.value = 'all';
  }

  get isOpen(): boolean {
    return this.overlay.classList.contains('visible');
  }

  open(): void {
    this.overlay.classList.add('visible');
    this.render();
  }

  close(): void {
    this.overlay.classList.remove('visible');
  }

  render(): void {
    const results = this.results();
    this.renderSummary(results);
    const status = STATUS_FILTERS.find((s) => s === this.statusFilter.value) ?? 'all';
    const groups = groupForView(results, this.record, this.categoryFilter.value, status);
    this.list.replaceChildren(
      ...groups.map((group) =>
        h(
          'div',
          { class: 'ach-category-block', 'data-category': group.id },
          h('div', { class: 'ach-category-head overlay-section-head' }, h('span', {}, group.name), h('span', { class: 'ach-category-pct' }, `${group.percent}%`)),
          h('div', { class: 'ach-grid' }, ...group.results.map((r) => this.card(r))),
        ),
      ),
    );
  }

  private renderSummary(results: readonly AchievementResult[]): void {
    const s = summarize(ACHIEVEMENTS, this.record);
    const item = (label: string, figure: string) => h('span', { class: 'ach-summary-item overlay-summary-item' }, `${label} `, h('b', {}, figure));
    const latest = this.record.latest();
    const latestTitle = latest && ACHIEVEMENTS.find((a) => a.id === latest.id)?.title;
    const nearest = results
      .filter((r) => !this.record.has(r.achievement.id) && r.share < 1)
      .reduce<AchievementResult | undefined>((best, r) => (!best || r.share > best.share ? r : best), undefined);
    this.summary.replaceChildren(
      item('Unlocked', `${s.unlocked} / ${s.total}`),
      item('Completion', `${s.percent}%`),
      item('Legendary', `${s.byRarity['legendary']?.unlocked ?? 0} / ${s.byRarity['legendary']?.total ?? 0}`),
      item('Latest', latestTitle ?? '-'),
      item('Closest', nearest && nearest.share > 0 ? `${nearest.achievement.title} (${Math.floor(nearest.share * 100)}%)` : '-'),
    );
  }

  private card(result: AchievementResult): HTMLElement {
    const { achievement: a, value, share } = result;
    const date = this.record.dateOf(a.id);
    const unlocked = date !== undefined;
    const fill = h('div', { class: 'ach-progress-fill' });
    fill.style.width = `${share * 100}%`;
    return h(
      'div',
      { class: `ach-card ${unlocked ? 'unlocked' : 'locked'}`, 'data-id': a.id },
      h('span', { class: 'ach-icon' }, a.icon),
      h(
        'div',
        { class: 'ach-body' },
        h('div', { class: 'ach-title-row' }, h('span', { class: 'ach-title' }, a.title), h('span', { class: `ach-rarity ach-rarity-${a.rarity}` }, a.rarity)),
        h('div', { class: 'ach-desc' }, a.description),
        h('div', { class: 'ach-progress-track' }, fill),
        h('div', { class: 'ach-progress-label' }, progressLabel(a.measure, value, a.goal)),
        ...(unlocked ? [h('div', { class: 'ach-unlock-date' }, unlockDateLabel(date))] : []),
      ),
    );
  }
}
