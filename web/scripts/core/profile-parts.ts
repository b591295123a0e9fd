// The registry through which each feature saves and restores its own part of a profile. A part
// first checks what the file holds for it and only then, once every part has been checked, the
// sound ones are applied: a part whose data is bad is left as it was. Pure: no DOM.

export type PartCheck = { ok: true; apply: () => void } | { ok: false; error: string };

export interface SettingsCheck {
  ok: boolean;
  apply: () => void;
  skipped: { key: string; error: string }[];
}

export interface ProfilePart {
  // Key of the part in the profile's "settings" object.
  readonly key: string;
  // The part's state as plain JSON data.
  save(): unknown;
  // Checks the saved data (absent when the file has no entry for this part: keep the current
  // state or reset, as the part sees fit) and returns how to apply it.
  check(saved: unknown): PartCheck;
}

export class ProfileParts {
  private readonly parts = new Map<string, ProfilePart>();

  register(part: ProfilePart): void {
    if (this.parts.has(part.key)) throw new Error(`profile part "${part.key}" registered twice`);
    this.parts.set(part.key, part);
  }

  save(): Record<string, unknown> {
    const out: Record<string, unknown> = {};
    for (const [key, part] of this.parts) out[key] = part.save();
    return out;
  }

  // Checks every registered part against `settings`: the parts whose data is sound are applied
  // together (in registration order); a part whose data is not keeps its current state and is
  // named in `skipped` with what is wrong. `ok` says whether every part was sound.
  check(settings: Record<string, unknown>): SettingsCheck {
    const appliers: (() => void)[] = [];
    const skipped: { key: string; error: string }[] = [];
    for (const [key, part] of this.parts) {
      const result = part.check(Object.hasOwn(settings, key) ? settings[key] : undefined);
      if (result.ok) appliers.push(result.apply);
      else skipped.push({ key, error: result.error });
    }
    return { ok: skipped.length === 0, apply: () => appliers.forEach((apply) => apply()), skipped };
  }
}

// Small checkers for parts' data.
export const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);
export const isColor = (v: unknown): v is string => typeof v === 'string' && /^#[0-9a-fA-F]{6}$/.test(v);
