// The fog of war's part of a profile: its own state (on or off, grid, hex size, time range and
// highlights), as the fog keeps it.
import type { FogOfWar } from './view';
import { isFogResolution } from '../../hex/cells';
import { isRecord, type ProfileParts } from '../../core/profile-parts';
import { isTimeRangeKind, parseDay } from '../../core/time-range';

// A custom range's bound: empty, or a calendar day that exists, written as a date field writes it.
function isDayOrEmpty(value: unknown): value is string {
  return value === '' || (typeof value === 'string' && /^\d{4}-\d{2}-\d{2}$/.test(value) && parseDay(value) !== undefined);
}

export function registerFogProfilePart(fog: FogOfWar, parts: ProfileParts): void {
  parts.register({
    key: 'fog',
    save: () => fog.state,
    check: (saved) => {
      if (saved === undefined) return { ok: true, apply: () => {} };
      if (!isRecord(saved)) return { ok: false, error: 'not an object' };
      const { enabled, grid, resolution, range, from, to, visited, fresh } = saved;
      if (![enabled, grid, visited, fresh].every((v) => typeof v === 'boolean')) return { ok: false, error: 'switches are not true or false' };
      if (typeof resolution !== 'number' || !isFogResolution(resolution)) return { ok: false, error: 'unknown hex size' };
      if (typeof range !== 'string' || !isTimeRangeKind(range)) return { ok: false, error: 'unknown time range' };
      if (!isDayOrEmpty(from) || !isDayOrEmpty(to)) {
        return { ok: false, error: 'custom range dates are not days' };
      }
      return {
        ok: true,
        apply: () => {
          fog.setResolution(String(resolution));
          fog.setRange(range, { from, to });
          fog.onEnableToggle(enabled as boolean);
          fog.onGridToggle(grid as boolean);
          fog.setHighlights(visited as boolean, fresh as boolean);
        },
      };
    },
  });
}
