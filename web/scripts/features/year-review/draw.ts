// Painting the year in review: one 1080 × 1350 image with the year, its totals, a mini map of its
// tracks, its highlights, the hexes it discovered and its distance by month.
import { formatCount } from '../../core/format';
import { barLayout, drawBars } from '../../rides/bars';
import { fitFont, roundedBox, type Theme } from '../../rides/canvas';
import { formatHours, formatKm, formatMetres, formatShortDay, MONTHS, plural } from '../../rides/format';
import { emptyBounds, extendBounds, fitMercator, IMAGE, type Rect, type YearReview } from './model';

// A track's line on the mini map: its simplified segments and its colour.
export interface MapLine {
  readonly color: string;
  readonly segments: readonly { lat: Float64Array; lon: Float64Array }[];
}

const MARGIN = 60;
const INNER = IMAGE.width - 2 * MARGIN;
const GOLD = '#fbbf24';
const GREEN = '#22c55e';
const VIOLET = '#a78bfa';

function card(ctx: CanvasRenderingContext2D, box: Rect): void {
  ctx.beginPath();
  roundedBox(ctx, box.x, box.y, box.width, box.height, 22);
  ctx.fillStyle = 'rgba(255, 255, 255, 0.045)';
  ctx.fill();
  ctx.strokeStyle = 'rgba(255, 255, 255, 0.09)';
  ctx.lineWidth = 1.5;
  ctx.stroke();
}

// Text that must stay within `maxWidth` is set smaller where it would not, and cut only where
// even the smaller size is too wide.
function text(ctx: CanvasRenderingContext2D, value: string, x: number, y: number, font: string, color: string, maxWidth?: number): void {
  ctx.font = font;
  ctx.fillStyle = color;
  ctx.fillText(maxWidth === undefined ? value : fitFont(ctx, value, maxWidth, font), x, y);
}

function background(ctx: CanvasRenderingContext2D, theme: Theme): void {
  const fill = ctx.createLinearGradient(0, 0, 0, IMAGE.height);
  fill.addColorStop(0, '#141829');
  fill.addColorStop(1, theme.bg);
  ctx.fillStyle = fill;
  ctx.fillRect(0, 0, IMAGE.width, IMAGE.height);
  const glow = ctx.createRadialGradient(IMAGE.width * 0.2, 0, 0, IMAGE.width * 0.2, 0, 700);
  glow.addColorStop(0, 'rgba(79, 158, 255, 0.22)');
  glow.addColorStop(1, 'rgba(79, 158, 255, 0)');
  ctx.fillStyle = glow;
  ctx.fillRect(0, 0, IMAGE.width, IMAGE.height);
}

function header(ctx: CanvasRenderingContext2D, year: number, theme: Theme): void {
  ctx.textBaseline = 'alphabetic';
  ctx.textAlign = 'left';
  text(ctx, 'YEAR IN REVIEW', MARGIN, 100, `700 26px ${theme.fontUi}`, theme.accent);
  text(ctx, String(year), MARGIN - 6, 230, `800 150px ${theme.fontUi}`, theme.text);
  ctx.textAlign = 'right';
  text(ctx, '🚴 Talvenor', IMAGE.width - MARGIN, 100, `600 26px ${theme.fontUi}`, theme.muted);
  ctx.textAlign = 'left';
}

/** Paints the review of a year; a year without rides gets its year and a short note. */
export function paintReview(ctx: CanvasRenderingContext2D, review: YearReview, lines: readonly MapLine[], theme: Theme): void {
  background(ctx, theme);
  header(ctx, review.year, theme);
  if (review.rides.length === 0) {
    ctx.textAlign = 'center';
    text(ctx, `No rides in ${review.year}`, IMAGE.width / 2, 640, `700 56px ${theme.fontUi}`, theme.text);
    text(ctx, 'Load GPX tracks with times to see this year in review.', IMAGE.width / 2, 710, `28px ${theme.fontUi}`, theme.muted);
    ctx.textAlign = 'left';
    return;
  }
  totals(ctx, review, theme, 270);
  miniMap(ctx, lines, theme, { x: MARGIN, y: 470, width: INNER, height: 400 });
  highlights(ctx, review, theme, 895);
  discoveryAndMonths(ctx, review, theme, 1095);
  ctx.textAlign = 'center';
  text(ctx, 'Made with Talvenor · days in local time', IMAGE.width / 2, IMAGE.height - 24, `20px ${theme.fontUi}`, 'rgba(148, 163, 184, 0.7)');
  ctx.textAlign = 'left';
}

function totals(ctx: CanvasRenderingContext2D, review: YearReview, theme: Theme, top: number): void {
  const km = review.totals.distance / 1000;
  const tiles: [value: string, unit: string, label: string][] = [
    [formatCount(km), 'km', 'Distance'],
    [formatCount(review.totals.rides), review.totals.rides === 1 ? 'ride' : 'rides', `${plural(review.activeDays, 'day')} out riding`],
    [formatCount(review.totals.movingTime / 3600), 'h', 'Moving time'],
    [formatCount(review.totals.elevationGain), 'm', 'Climbed'],
  ];
  const gap = 20;
  const width = (INNER - 3 * gap) / 4;
  tiles.forEach(([value, unit, label], i) => {
    const x = MARGIN + i * (width + gap);
    card(ctx, { x, y: top, width, height: 170 });
    text(ctx, value, x + 22, top + 78, `800 50px ${theme.fontUi}`, theme.text, width - 40);
    text(ctx, unit, x + 22, top + 114, `600 24px ${theme.fontUi}`, theme.accent, width - 40);
    text(ctx, label.toUpperCase(), x + 22, top + 148, `700 17px ${theme.fontUi}`, theme.muted, width - 40);
  });
}

function miniMap(ctx: CanvasRenderingContext2D, lines: readonly MapLine[], theme: Theme, box: Rect): void {
  card(ctx, box);
  const bounds = emptyBounds();
  for (const line of lines) for (const s of line.segments) extendBounds(bounds, s.lat, s.lon);
  if (!Number.isFinite(bounds.minLat)) {
    ctx.textAlign = 'center';
    text(ctx, 'No map for this year', box.x + box.width / 2, box.y + box.height / 2, `24px ${theme.fontUi}`, theme.muted);
    ctx.textAlign = 'left';
    return;
  }
  const project = fitMercator(bounds, box, 36);
  ctx.save();
  ctx.beginPath();
  roundedBox(ctx, box.x, box.y, box.width, box.height, 22);
  ctx.clip();
  ctx.lineJoin = 'round';
  ctx.lineCap = 'round';
  for (const [width, alpha] of [[7, 0.18], [2.4, 0.95]] as const) {
    ctx.lineWidth = width;
    ctx.globalAlpha = alpha;
    for (const line of lines) {
      ctx.strokeStyle = line.color;
      ctx.beginPath();
      for (const s of line.segments) {
        for (let i = 0; i < s.lat.length; i++) {
          const [x, y] = project(s.lat[i]!, s.lon[i]!);
          if (i === 0) ctx.moveTo(x, y);
          else ctx.lineTo(x, y);
        }
      }
      ctx.stroke();
    }
  }
  ctx.restore();
  text(ctx, 'WHERE YOU RODE', box.x + 24, box.y + 40, `700 17px ${theme.fontUi}`, theme.muted);
}

function highlights(ctx: CanvasRenderingContext2D, review: YearReview, theme: Theme, top: number): void {
  const { longestRide, biggestClimb, busiestMonth } = review;
  const month = busiestMonth === undefined ? undefined : review.months[busiestMonth]!;
  const cards: [label: string, value: string, line1: string, line2: string, color: string][] = [
    ['Longest ride', longestRide ? formatKm(longestRide.distance) : '-', longestRide?.name ?? '', longestRide ? formatShortDay(longestRide.when.day) : '', theme.accent],
    ['Biggest climb', biggestClimb ? formatMetres(biggestClimb.elevationGain) : '-', biggestClimb?.name ?? 'No elevation recorded', biggestClimb ? formatShortDay(biggestClimb.when.day) : '', GOLD],
    ['Busiest month', busiestMonth === undefined ? '-' : MONTHS[busiestMonth]!, month ? formatKm(month.distance) : '', month ? `${plural(month.rides, 'ride')} · ${formatHours(month.movingTime)}` : '', GREEN],
  ];
  const gap = 20;
  const width = (INNER - 2 * gap) / 3;
  cards.forEach(([label, value, line1, line2, color], i) => {
    const x = MARGIN + i * (width + gap);
    card(ctx, { x, y: top, width, height: 180 });
    ctx.fillStyle = color;
    ctx.fillRect(x + 22, top + 24, 34, 5);
    text(ctx, label.toUpperCase(), x + 22, top + 58, `700 17px ${theme.fontUi}`, theme.muted, width - 44);
    text(ctx, value, x + 22, top + 104, `800 38px ${theme.fontUi}`, theme.text, width - 44);
    text(ctx, line1, x + 22, top + 136, `500 20px ${theme.fontUi}`, theme.text, width - 44);
    text(ctx, line2, x + 22, top + 162, `18px ${theme.fontUi}`, theme.muted, width - 44);
  });
}

function discoveryAndMonths(ctx: CanvasRenderingContext2D, review: YearReview, theme: Theme, top: number): void {
  const height = 200;
  const hexWidth = 290;
  const hexBox = { x: MARGIN, y: top, width: hexWidth, height };
  card(ctx, hexBox);
  text(ctx, 'NEW HEXES', hexBox.x + 22, top + 44, `700 17px ${theme.fontUi}`, theme.muted);
  const hexes = review.newHexes;
  text(ctx, hexes ? formatCount(hexes.count) : '-', hexBox.x + 22, top + 108, `800 52px ${theme.fontUi}`, VIOLET, hexWidth - 44);
  const note = hexes ? `≈ ${hexes.areaKm2 < 10 ? hexes.areaKm2.toFixed(1) : formatCount(hexes.areaKm2)} km² explored` : 'the fog of war is not ready';
  text(ctx, note, hexBox.x + 22, top + 144, `20px ${theme.fontUi}`, theme.text, hexWidth - 44);
  text(ctx, 'for the first time', hexBox.x + 22, top + 172, `18px ${theme.fontUi}`, theme.muted, hexWidth - 44);

  const stripBox = { x: MARGIN + hexWidth + 20, y: top, width: INNER - hexWidth - 20, height };
  card(ctx, stripBox);
  text(ctx, 'DISTANCE BY MONTH', stripBox.x + 22, top + 44, `700 17px ${theme.fontUi}`, theme.muted);
  const layout = barLayout({ left: stripBox.x + 22, top: top + 62, width: stripBox.width - 44, height: height - 62 - 44 }, 12, 0.3);
  drawBars(ctx, layout, review.months.map((m) => m.distance), {
    colors: review.months.map((_, i) => (i === review.busiestMonth ? GREEN : theme.accent)),
    radius: 6,
    gridColor: 'transparent',
    labelColor: theme.muted,
    font: `600 16px ${theme.fontUi}`,
    labels: MONTHS.map((m) => m[0]!),
  });
}
