// The Rider DNA overlay: rebuilds its body from a computed profile, section by section.
import { byId, h } from '../../core/dom';
import { SURFACE_TYPES } from '../../core/surface-types';
import type { SurfaceGroup } from '../../rides/ride';
import type { PersonaProfile, KeyValue, Tile } from './model';
import { KIND_LABELS, type PersonaKind } from './personas';
import { drawRadar, RADAR_SIZE } from './radar';

const SURFACE_COLORS: Readonly<Record<SurfaceGroup, string>> = {
  paved: '#60a5fa',
  unpaved: '#d97706',
  trail: '#22c55e',
  unknown: '#64748b',
};

const EMPTY_MESSAGE = 'No rides loaded yet.\nLoad GPX files to see your cycling personality.';

function section(title: string, ...content: Node[]): HTMLElement {
  return h('div', { class: 'dna-section' }, h('div', { class: 'dna-section-head overlay-section-head' }, title), ...content);
}

function keyValues(pairs: readonly KeyValue[]): HTMLElement {
  return h('div', { class: 'dna-kv-grid' }, ...pairs.map((p) => h('div', { class: 'dna-kv' }, h('span', { class: 'dna-kv-k' }, p.key), h('span', { class: 'dna-kv-v' }, p.value))));
}

function tile(t: Tile): HTMLElement {
  const value = t.value === null ? h('div', { class: 'dna-tile-value' }, '-') : h('div', { class: 'dna-tile-value' }, h('b', {}, String(t.value)), ' / 100');
  return h('div', { class: 'dna-tile', title: t.formula }, h('div', { class: 'dna-tile-label' }, t.label), value, h('div', { class: 'dna-tile-sub' }, t.sub));
}

const widthOf = (share: number) => `${Math.max(0, Math.min(1, share)) * 100}%`;

export class PersonaView {
  private readonly overlay = byId('riderdna-overlay');
  private readonly body = byId('riderdna-body');

  get isOpen(): boolean {
    return this.overlay.classList.contains('visible');
  }

  show(): void {
    this.overlay.classList.add('visible');
  }

  close(): void {
    this.overlay.classList.remove('visible');
  }

  fill(profile: PersonaProfile | undefined): void {
    if (!profile) {
      this.body.replaceChildren(h('div', { class: 'dna-empty' }, ...EMPTY_MESSAGE.split('\n').flatMap((line, i) => (i ? [h('br'), line] : [line]))));
      return;
    }
    this.body.replaceChildren(
      this.personality(profile),
      this.fingerprint(profile),
      section('Headline figures', h('div', { class: 'dna-tiles' }, tile(profile.explorerIndex), tile(profile.adventureScore)), h('div', { class: 'dna-note' }, 'Hover a figure for its formula.')),
      section('Riding rhythm', keyValues(profile.rhythm)),
      section('Riding radius', keyValues(profile.radius)),
      section('Efficiency', keyValues(profile.efficiency)),
      this.surfaceMix(profile),
      this.evolution(profile),
    );
  }

  private personality(profile: PersonaProfile): HTMLElement {
    const cards = (['primary', 'secondary', 'emerging'] as PersonaKind[]).flatMap((kind) => {
      const pick = profile.personas[kind];
      if (!pick) return [];
      return [
        h(
          'div',
          { class: `dna-persona-card ${kind}` },
          h('div', { class: 'dna-persona-kind' }, KIND_LABELS[kind]),
          h('div', { class: 'dna-persona-name' }, pick.persona.name),
          h('div', { class: 'dna-persona-why' }, pick.why),
        ),
      ];
    });
    return section('Personality', h('div', { class: 'dna-persona-row' }, ...cards), h('div', { class: 'dna-ai-summary' }, profile.summary));
  }

  private fingerprint(profile: PersonaProfile): HTMLElement {
    const canvas = h('canvas', { class: 'dna-fp-canvas', role: 'img', 'aria-label': profile.scores.map((s) => `${s.name} ${s.value}`).join(', ') });
    canvas.style.width = `${RADAR_SIZE}px`;
    canvas.style.height = `${RADAR_SIZE}px`;
    drawRadar(canvas, profile.scores);
    const rows = profile.scores.map((s) => {
      const fill = h('div', { class: 'dna-score-fill' });
      fill.style.width = widthOf(s.value / 100);
      return h(
        'div',
        { class: 'dna-score-row', 'data-score': s.key },
        h('div', { class: 'dna-score-top' }, h('span', { class: 'dna-score-name' }, s.name), h('span', { class: 'dna-score-val' }, String(s.value))),
        h('div', { class: 'dna-score-track' }, fill),
        h('div', { class: 'dna-score-why' }, s.why),
      );
    });
    return section(
      'Fingerprint',
      h('div', { class: 'dna-fp-wrap' }, h('div', { class: 'dna-fp-chart' }, canvas), h('div', { class: 'dna-scores' }, ...rows)),
      h('div', { class: 'dna-note' }, 'Every trait is scored from 0 to 100.'),
    );
  }

  private surfaceMix(profile: PersonaProfile): HTMLElement {
    if (profile.surfaces.length === 0) {
      return section('Surface DNA', h('div', { class: 'dna-note' }, 'No surface analysis yet: run My Track Type on your rides to see your surface mix.'));
    }
    const rows = profile.surfaces.map((s) => {
      // Each type by the name and colour every other surface view gives it.
      const known = SURFACE_TYPES.find((t) => t.key === s.type);
      const name = known?.name ?? s.type;
      const fill = h('div', { class: 'dna-surf-fill' });
      fill.style.width = widthOf(s.share);
      fill.style.background = known?.color ?? SURFACE_COLORS[s.group];
      return h(
        'div',
        { class: 'dna-surf-row' },
        h('span', { class: 'dna-surf-label', title: name }, name),
        h('div', { class: 'dna-surf-track' }, fill),
        h('span', { class: 'dna-surf-pct' }, `${(s.share * 100).toFixed(1)}%`),
      );
    });
    return section('Surface DNA', ...rows, h('div', { class: 'dna-note' }, `From ${profile.analysedRides} of ${profile.rides} rides with a surface analysis.`));
  }

  private evolution(profile: PersonaProfile): HTMLElement {
    if (profile.evolution.length === 0) return section('Evolution', h('div', { class: 'dna-note' }, 'No dated rides: the timeline needs rides with times.'));
    const steps: Node[] = [];
    profile.evolution.forEach((step, i) => {
      if (i > 0) steps.push(h('span', { class: 'dna-evo-arrow' }, '→'));
      const latest = i === profile.evolution.length - 1;
      steps.push(
        h(
          'div',
          { class: `dna-evo-step${latest ? ' latest' : ''}`, title: `${step.rides} ${step.rides === 1 ? 'ride' : 'rides'}` },
          h('div', { class: 'dna-evo-year' }, String(step.year)),
          h('div', { class: 'dna-evo-name' }, step.persona),
        ),
      );
    });
    const note = profile.evolution.length === 1 ? [h('div', { class: 'dna-note' }, 'One year of rides so far: the timeline grows with every new year.')] : [];
    return section('Evolution', h('div', { class: 'dna-evo-row' }, ...steps), ...note);
  }
}
