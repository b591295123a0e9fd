// Left tool stack and sliding panels. At start the tool buttons, the divider and the track width
// box are gathered from their fixed places into one scrolling column. A panel is open while it
// and its button carry "open"; the panels share one place, so opening one closes any other.
import { byId, h } from '../core/dom';

/** The sliding panels and the control that opens each. */
export const PANELS = {
  map: { panel: 'map-sidebar', button: 'map-toggle-btn' },
  stats: { panel: 'stats-sidebar', button: 'stats-toggle-btn' },
  fog: { panel: 'fog-sidebar', button: 'fog-toggle-btn' },
  layers: { panel: 'layers-sidebar', button: 'layers-toggle-btn' },
  komoot: { panel: 'komoot-sidebar', button: 'komoot-toggle-btn' },
  strava: { panel: 'strava-sidebar', button: 'strava-toggle-btn' },
  surface: { panel: 'surface-sidebar', button: 'surface-toggle-btn' },
} as const;

export type PanelName = keyof typeof PANELS;

const PANEL_NAMES = Object.keys(PANELS) as PanelName[];

/** Members of the left tool stack, top to bottom. */
export const LEFT_STACK_MEMBERS: readonly string[] = [
  'map-toggle-btn',
  'layers-toggle-btn',
  'fog-toggle-btn',
  'stats-toggle-btn',
  'surface-toggle-btn',
  'left-stack-divider',
  'achievements-toggle-btn',
  'riderdna-toggle-btn',
  'yearreview-toggle-btn',
  'calendar-toggle-btn',
  'elev-toggle-btn',
  'freq-toggle-btn',
  'speed-toggle-btn',
  'track-width-ctrl',
];

/**
 * Builds the column `left-toggle-stack` where the first member stands and moves the members into
 * it in stack order. Runs once; a second call returns the column already built.
 */
export function relocateLeftToggleStack(): HTMLElement {
  const built = document.getElementById('left-toggle-stack');
  if (built) return built;
  const members = LEFT_STACK_MEMBERS.map((id) => byId(id));
  const column = h('div', { id: 'left-toggle-stack' });
  members[0]!.before(column);
  column.append(...members);
  return column;
}

function setOpen(name: PanelName, open: boolean): void {
  const { panel, button } = PANELS[name];
  byId(panel).classList.toggle('open', open);
  const control = byId(button);
  control.classList.toggle('open', open);
  control.setAttribute('aria-expanded', String(open));
}

export function isPanelOpen(name: PanelName): boolean {
  return byId(PANELS[name].panel).classList.contains('open');
}

/** Opens (closing any other open panel) or closes a panel; without `open` it switches it over. */
export function togglePanel(name: PanelName, open: boolean = !isPanelOpen(name)): void {
  if (open) {
    for (const other of PANEL_NAMES) if (other !== name && isPanelOpen(other)) setOpen(other, false);
  }
  setOpen(name, open);
}

export function closeAllPanels(): void {
  for (const name of PANEL_NAMES) if (isPanelOpen(name)) setOpen(name, false);
}

export const toggleMapSidebar = (): void => togglePanel('map');
export const toggleStatsSidebar = (): void => togglePanel('stats');
export const toggleFogSidebar = (): void => togglePanel('fog');
export const toggleLayersSidebar = (): void => togglePanel('layers');
export const toggleKomootSidebar = (): void => togglePanel('komoot');
export const toggleStravaSidebar = (): void => togglePanel('strava');
export const toggleSurfaceSidebar = (): void => togglePanel('surface');

/** Wires the Strava button of the header, the one panel control without an inline handler. */
export function initPanels(): void {
  for (const name of PANEL_NAMES) byId(PANELS[name].button).setAttribute('aria-expanded', 'false');
  byId(PANELS.strava.button).addEventListener('click', toggleStravaSidebar);
}
