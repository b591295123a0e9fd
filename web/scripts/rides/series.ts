// Small series charts of the statistics views and the track details: bars in columns of a fixed
// width, and a filled line across a canvas. Values that are NaN leave a gap. Hovering a column
// chart names the value under the pointer in the canvas's tooltip.
import { prepareCanvas, theme as readTheme, type Theme } from './canvas';

// Reading the theme makes the browser bring every pending style up to date; it never changes, so
// it is read once.
let themeTokens: Theme | undefined;
const theme = (): Theme => (themeTokens ??= readTheme());
const font = () => `10px ${theme().fontUi}`;

function finiteMax(values: ArrayLike<number>): number {
  let max = 0;
  for (let i = 0; i < values.length; i++) if (Number.isFinite(values[i]!)) max = Math.max(max, values[i]!);
  return max;
}

export interface ColumnChart {
  readonly values: readonly number[];
  readonly labels: readonly string[]; // one per column, for the tooltip
  readonly format: (value: number) => string;
  readonly columnWidth: number; // layout pixels per column
  readonly height: number;
  readonly color?: string;
  // Short names written under the columns ("Mar", "5 Oct", "06"), as many as fit side by side at
  // a regular step.
  readonly axis?: readonly string[];
}

// Height of the band under the columns that holds their names.
const AXIS_H = 12;

/**
 * Bars, one per column, each `columnWidth` wide: the canvas is exactly as wide as its columns, one
 * canvas pixel per layout pixel, and never stretches. The highest value is written at the top left.
 */
export function drawColumns(canvas: HTMLCanvasElement, chart: ColumnChart): void {
  const width = Math.max(1, chart.values.length * chart.columnWidth);
  const g = prepareCanvas(canvas, width, chart.height, 1);
  const max = finiteMax(chart.values);
  const top = 12;
  const base = chart.height - 1 - (chart.axis ? AXIS_H : 0);
  g.fillStyle = chart.color ?? theme().accent;
  chart.values.forEach((v, i) => {
    if (!Number.isFinite(v) || v <= 0 || max <= 0) return;
    const h = Math.max(1, ((base - top - 1) * v) / max);
    g.fillRect(i * chart.columnWidth + 1, base - h, Math.max(1, chart.columnWidth - 2), h);
  });
  g.fillStyle = theme().muted;
  g.font = font();
  if (max > 0) {
    g.textBaseline = 'top';
    g.fillText(chart.format(max), 3, 1);
  }
  if (chart.axis) drawAxis(g, chart.axis, chart.columnWidth, chart.height);
  canvas.onmousemove = (event) => {
    const i = Math.floor(event.offsetX / chart.columnWidth);
    const value = chart.values[i];
    canvas.title = value === undefined ? '' : `${chart.labels[i] ?? ''}: ${Number.isFinite(value) ? chart.format(value) : '-'}`;
  };
}

// The columns' names under them, every step-th one so that none touches the next, each centred
// on its column but kept inside the canvas.
function drawAxis(g: CanvasRenderingContext2D, names: readonly string[], columnWidth: number, height: number): void {
  const widest = Math.max(0, ...names.map((n) => g.measureText(n).width));
  const step = Math.max(1, Math.ceil((widest + 6) / columnWidth));
  const width = names.length * columnWidth;
  g.textBaseline = 'bottom';
  g.textAlign = 'left';
  for (let i = 0; i < names.length; i += step) {
    const text = names[i]!;
    const w = g.measureText(text).width;
    const x = Math.min(width - w, Math.max(0, (i + 0.5) * columnWidth - w / 2));
    g.fillText(text, x, height);
  }
}

export interface LineChart {
  readonly values: ArrayLike<number>; // one per column across the canvas's width
  readonly color?: string;
  // The lowest and highest value of the whole series where they are known: the columns hold
  // averages, which never reach the extremes that a figure beside the chart names.
  readonly lo?: number | null;
  readonly hi?: number | null;
}

/**
 * A filled line across the canvas's layout width, one value per column, scaled between the
 * values' lowest and highest; the two are written at the left edge. Returns the column under a
 * layout x position, for hovering.
 */
export function drawLine(canvas: HTMLCanvasElement, chart: LineChart, format: (value: number) => string): (x: number) => number {
  const width = canvas.clientWidth || 200;
  const height = canvas.clientHeight || 90;
  const g = prepareCanvas(canvas, width, height);
  const n = chart.values.length;
  let lo = Infinity;
  let hi = -Infinity;
  for (let i = 0; i < n; i++) {
    const v = chart.values[i]!;
    if (Number.isFinite(v)) [lo, hi] = [Math.min(lo, v), Math.max(hi, v)];
  }
  const columnAt = (x: number) => Math.min(n - 1, Math.max(0, Math.floor((x / width) * n)));
  if (!(lo <= hi)) return columnAt;
  if (chart.lo != null && Number.isFinite(chart.lo)) lo = Math.min(lo, chart.lo);
  if (chart.hi != null && Number.isFinite(chart.hi)) hi = Math.max(hi, chart.hi);
  // A flat series is drawn level in the middle, not stretched into noise.
  const pad = Math.max(0, (Math.max(1, Math.abs(hi) * 0.05) - (hi - lo)) / 2);
  [lo, hi] = [lo - pad, hi + pad];
  const span = hi - lo;
  const [top, bottom] = [14, 4];
  const x = (i: number) => ((i + 0.5) / n) * width;
  const y = (v: number) => top + (1 - (v - lo) / span) * (height - top - bottom);
  const color = chart.color ?? theme().accent;
  // One path per run of known values.
  let i = 0;
  while (i < n) {
    while (i < n && !Number.isFinite(chart.values[i]!)) i++;
    const start = i;
    while (i < n && Number.isFinite(chart.values[i]!)) i++;
    if (i === start) break;
    g.beginPath();
    g.moveTo(x(start), height);
    for (let k = start; k < i; k++) g.lineTo(x(k), y(chart.values[k]!));
    g.lineTo(x(i - 1), height);
    g.closePath();
    g.globalAlpha = 0.18;
    g.fillStyle = color;
    g.fill();
    g.globalAlpha = 1;
    g.beginPath();
    for (let k = start; k < i; k++) (k === start ? g.moveTo : g.lineTo).call(g, x(k), y(chart.values[k]!));
    g.strokeStyle = color;
    g.lineWidth = 1.5;
    g.stroke();
  }
  g.fillStyle = theme().muted;
  g.font = font();
  g.textBaseline = 'top';
  g.fillText(`${format(lo + pad)} – ${format(hi - pad)}`, 4, 2);
  return columnAt;
}

/** A vertical marker over a line chart at column `i` of `n` (after drawLine). */
export function markColumn(canvas: HTMLCanvasElement, i: number, n: number): void {
  const g = canvas.getContext('2d')!;
  const width = canvas.clientWidth || 200;
  const x = ((i + 0.5) / n) * width;
  g.save();
  g.strokeStyle = theme().text;
  g.globalAlpha = 0.6;
  g.lineWidth = 1;
  g.beginPath();
  g.moveTo(x, 0);
  g.lineTo(x, canvas.clientHeight || 90);
  g.stroke();
  g.restore();
}
