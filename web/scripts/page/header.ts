// Header bar: the library counters and the "Clear All" button, which shows only while the library
// holds tracks (the library calls setHeaderCounters after every change), and the sideways scrolling
// of the header's right group in a window too narrow for it.
import { byId } from '../core/dom';
import { formatCount } from '../core/format';

/** Shows the number of loaded tracks and their total segments; "Clear All" shows once files > 0. */
export function setHeaderCounters(files: number, segments: number): void {
  byId('stat-files').textContent = formatCount(files);
  byId('stat-segments').textContent = formatCount(segments);
  byId('btn-clear').style.display = files > 0 ? '' : 'none';
}

/** Lets the wheel scroll the header's right group sideways while it is wider than its place. */
export function initHeader(): void {
  const group = document.querySelector<HTMLElement>('.header-stats');
  if (!group) return;
  group.addEventListener(
    'wheel',
    (event) => {
      if (group.scrollWidth <= group.clientWidth || Math.abs(event.deltaX) >= Math.abs(event.deltaY)) return;
      group.scrollLeft += event.deltaY;
      event.preventDefault();
    },
    { passive: false },
  );
}
