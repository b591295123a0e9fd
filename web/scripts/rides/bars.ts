// Column charts on a canvas: where the columns of a chart stand (pure, tested in node), which
// column the pointer is over, a rounded scale, and the drawing of bars with their scale and labels.
import { barBox, withAlpha } from './canvas';

export interface Box {
  readonly left: number;
  readonly top: number;
  readonly width: number;
  readonly height: number;
}

// `count` columns side by side across the box, each `slot` wide with a bar `bar` wide centred in it.
export interface BarLayout extends Box {
  readonly count: number;
  readonly slot: number;
  readonly bar: number;
}

/** Columns across `box`: a gap of `gapShare` of each slot, bars at most `maxBar` wide. */
export function barLayout(box: Box, count: number, gapShare = 0.25, maxBar = Infinity): BarLayout {
  const slot = count > 0 ? box.width / count : box.width;
  const bar = Math.max(1, Math.min(maxBar, slot * (1 - gapShare)));
  return { ...box, count, slot, bar };
}

/** The column under the horizontal position x, or undefined beside the columns. */
export function columnAt(layout: BarLayout, x: number): number | undefined {
  const i = Math.floor((x - layout.left) / layout.slot);
  return i >= 0 && i < layout.count ? i : undefined;
}

/** The horizontal centre of column i. */
export function columnCentre(layout: BarLayout, i: number): number {
  return layout.left + (i + 0.5) * layout.slot;
}

/** The smallest of 1, 2, 2.5, 5 times a power of ten that is at least `value` (1 for nothing). */
export function niceCeiling(value: number): number {
  if (!(value > 0) || !Number.isFinite(value)) return 1;
  const power = 10 ** Math.floor(Math.log10(value));
  for (const step of [1, 2, 2.5, 5, 10]) if (step * power >= value * (1 - 1e-12)) return step * power;
  return 10 * power;
}

export interface BarStyle {
  // One colour for every bar, or one per bar ("#rrggbb" colours fade towards the base line).
  readonly colors: string | readonly string[];
  readonly radius?: number;
  // The scale's lines and their labels at the left of the box (none without `tick`).
  readonly tick?: (value: number) => string;
  readonly gridColor: string;
  readonly labelColor: string;
  readonly font: string;
  // Labels under the columns; as many are left out, evenly, as they need to fit.
  readonly labels?: readonly string[];
  // The column drawn at full strength while the others are dimmed.
  readonly emphasis?: number;
}

/** Draws the values as bars in the layout, on a scale from 0 to a rounded maximum. */
export function drawBars(ctx: CanvasRenderingContext2D, layout: BarLayout, values: readonly number[], style: BarStyle): void {
  const highest = Math.max(0, ...values.filter(Number.isFinite));
  const max = niceCeiling(highest);
  const base = layout.top + layout.height;
  ctx.font = style.font;
  ctx.lineWidth = 1;

  if (style.tick) {
    ctx.textAlign = 'right';
    ctx.textBaseline = 'middle';
    // Without any value the scale has no steps to name: the base line alone.
    for (const share of highest > 0 ? [0, 0.5, 1] : [0]) {
      const y = Math.round(base - share * layout.height) + 0.5;
      ctx.strokeStyle = style.gridColor;
      ctx.beginPath();
      ctx.moveTo(layout.left, y);
      ctx.lineTo(layout.left + layout.width, y);
      ctx.stroke();
      ctx.fillStyle = style.labelColor;
      ctx.fillText(style.tick(share * max), layout.left - 6, y);
    }
  }

  values.forEach((value, i) => {
    if (!(value > 0)) return;
    const h = Math.max(2, (value / max) * layout.height);
    const x = columnCentre(layout, i) - layout.bar / 2;
    const color = typeof style.colors === 'string' ? style.colors : style.colors[i % style.colors.length]!;
    const fill = ctx.createLinearGradient(0, base - h, 0, base);
    fill.addColorStop(0, color);
    fill.addColorStop(1, withAlpha(color, 0.45));
    ctx.globalAlpha = style.emphasis === undefined || style.emphasis === i ? 1 : 0.55;
    ctx.fillStyle = fill;
    ctx.beginPath();
    barBox(ctx, x, base - h, layout.bar, h, style.radius ?? 3);
    ctx.fill();
  });
  ctx.globalAlpha = 1;

  if (style.labels) {
    ctx.fillStyle = style.labelColor;
    ctx.textAlign = 'center';
    ctx.textBaseline = 'top';
    const widest = Math.max(0, ...style.labels.map((label) => ctx.measureText(label).width));
    const every = Math.max(1, Math.ceil((widest + 6) / layout.slot));
    style.labels.forEach((label, i) => {
      if ((layout.count - 1 - i) % every === 0) ctx.fillText(label, columnCentre(layout, i), base + 5);
    });
  }
}
