// Points of interest: eighteen layers of tourist places and routes from OpenStreetMap, fetched
// for the map's view through the page's Overpass client.
import { byId } from '../../core/dom';
import type { FeatureContext, Globals } from '../context';
import { PoiLayers } from './view';

// The groups' headers open and close their group by click, Enter or Space, and say whether it is open.
function installGroupHeaders(body: HTMLElement): void {
  const headers = () => body.querySelectorAll<HTMLElement>('.layers-group-hdr');
  const sync = () => headers().forEach((hdr) => hdr.setAttribute('aria-expanded', String(hdr.parentElement!.classList.contains('open'))));
  body.addEventListener('click', (event) => {
    if (event.target instanceof Element && event.target.closest('.layers-group-hdr')) sync();
  });
  body.addEventListener('keydown', (event) => {
    const target = event.target;
    if (!(target instanceof HTMLElement) || !target.classList.contains('layers-group-hdr')) return;
    if (event.key !== 'Enter' && event.key !== ' ') return;
    event.preventDefault();
    target.click();
  });
  sync();
}

export function install({ overpass, mapView, leaflet }: FeatureContext): Globals {
  const layers = new PoiLayers(overpass.query.bind(overpass), mapView, leaflet);
  installGroupHeaders(byId('layers-body'));
  return {
    // The markup calls LAYERS.toggle(key, checked).
    LAYERS: layers,
  };
}
