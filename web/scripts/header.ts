// Header bar: the library counters and the "Clear All" button, which shows only while the library
// holds tracks. The library calls setHeaderCounters after every change.
import { byId } from './dom';
import { formatCount } from './format';

/** Shows the number of loaded tracks and their total segments; "Clear All" shows once files > 0. */
export function setHeaderCounters(files: number, segments: number): void {
  byId('stat-files').textContent = formatCount(files);
  byId('stat-segments').textContent = formatCount(segments);
  byId('btn-clear').style.display = files > 0 ? '' : 'none';
}
