// Which parts of the map the page's own controls cover: the tool column and an open panel on
// the left, the track list and the track details on the right, the charts button at the top, the
// stats bar below. The map fits tracks into what is left.
const COVERING = ['#left-toggle-stack', '.slide-panel.open', '#sidebar', '#track-detail-flyout', '#chartspreview-toggle-btn', '#surface-stats-bar'];

export function mapCover(map: HTMLElement): { top: number; right: number; bottom: number; left: number } {
  const area = map.getBoundingClientRect();
  const insets = { top: 0, right: 0, bottom: 0, left: 0 };
  for (const element of document.querySelectorAll<HTMLElement>(COVERING.join(','))) {
    const r = element.getBoundingClientRect();
    const left = Math.max(r.left, area.left);
    const right = Math.min(r.right, area.right);
    const top = Math.max(r.top, area.top);
    const bottom = Math.min(r.bottom, area.bottom);
    if (right <= left || bottom <= top || getComputedStyle(element).visibility === 'hidden') continue;
    // A tall element covers a side; a flat one the top or the bottom.
    if (bottom - top > area.height / 2) {
      if ((left + right) / 2 < (area.left + area.right) / 2) insets.left = Math.max(insets.left, right - area.left);
      else insets.right = Math.max(insets.right, area.right - left);
    } else if ((top + bottom) / 2 > (area.top + area.bottom) / 2) {
      insets.bottom = Math.max(insets.bottom, area.bottom - top);
    } else {
      insets.top = Math.max(insets.top, bottom - area.top);
    }
  }
  return insets;
}
