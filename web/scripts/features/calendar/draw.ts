// Drawing the calendar: the grid of a year's days on a canvas (the view and the exported image
// share it), and the exported image with its title, summary and legend.
import { fitFont, roundedBox, type Theme } from '../../rides/canvas';
import { MONTHS, short, WEEKDAYS } from '../../rides/format';
import {
  cellOrigin, EXPORT, exportSize, GRID, gridSize, modeFigure, monthColumns, stepColor, stepOf, type CalendarYear, type Mode,
  type SummaryItem,
} from './model';

export interface LegendStep {
  readonly color: string;
  readonly label: string;
}

// The empty day's colour, then the steps from faint to strong.
export const PALETTE = ['#1c2130', '#17406e', '#1f66b8', '#3b8cf0', '#8cc8ff'] as const;

export interface GridPaint {
  readonly calendar: CalendarYear;
  readonly mode: Mode;
  readonly bounds: readonly number[];
  readonly today: number; // day number, outlined when it falls in the year
  readonly theme: Theme;
}

/** Draws the month and weekday names and one cell per day, with (0, 0) at the grid's corner. */
export function drawGrid(ctx: CanvasRenderingContext2D, paint: GridPaint): void {
  const { calendar, mode, bounds, theme } = paint;
  ctx.font = `10px ${theme.fontUi}`;
  ctx.fillStyle = theme.muted;
  ctx.textBaseline = 'alphabetic';
  ctx.textAlign = 'left';
  const pitch = GRID.cell + GRID.gap;
  monthColumns(calendar).forEach((column, month) => ctx.fillText(short(MONTHS[month]!), GRID.left + column * pitch, GRID.top - 6));
  ctx.textBaseline = 'middle';
  for (const row of [0, 2, 4, 6]) ctx.fillText(short(WEEKDAYS[row]!), 0, GRID.top + row * pitch + GRID.cell / 2);

  for (let day = calendar.firstDay; day < calendar.firstDay + calendar.dayCount; day++) {
    const entry = calendar.days.get(day);
    const step = entry ? stepOf(modeFigure(mode, entry.totals), bounds) : 0;
    const { x, y } = cellOrigin(calendar, day);
    ctx.fillStyle = stepColor(step, bounds.length, PALETTE);
    ctx.beginPath();
    roundedBox(ctx, x, y, GRID.cell, GRID.cell, 2.5);
    ctx.fill();
    if (day === paint.today) {
      ctx.strokeStyle = theme.text;
      ctx.lineWidth = 1.5;
      ctx.stroke();
    }
  }
}

export interface ExportPaint extends GridPaint {
  readonly title: string;
  readonly summary: readonly SummaryItem[];
  readonly legend: readonly LegendStep[];
  readonly note: string;
}

/** The exported image on a new canvas at its full size (see exportSize). */
export function drawExport(paint: ExportPaint): HTMLCanvasElement {
  const { theme } = paint;
  const size = exportSize(paint.calendar, paint.summary.length);
  const width = size.width / EXPORT.scale;
  const height = size.height / EXPORT.scale;
  const canvas = document.createElement('canvas');
  canvas.width = size.width;
  canvas.height = size.height;
  const ctx = canvas.getContext('2d');
  if (!ctx) throw new Error('this web view cannot draw on a canvas');
  ctx.scale(EXPORT.scale, EXPORT.scale);
  ctx.fillStyle = theme.bg;
  ctx.fillRect(0, 0, width, height);

  const inner = width - 2 * EXPORT.padding;
  let y = EXPORT.padding;
  ctx.textAlign = 'left';
  ctx.textBaseline = 'top';
  ctx.fillStyle = theme.text;
  ctx.font = `700 18px ${theme.fontUi}`;
  ctx.fillText(paint.title, EXPORT.padding, y);
  y += EXPORT.title;

  const column = inner / EXPORT.summaryColumns;
  paint.summary.forEach((item, i) => {
    const x = EXPORT.padding + (i % EXPORT.summaryColumns) * column;
    const rowY = y + Math.floor(i / EXPORT.summaryColumns) * EXPORT.summaryRow;
    ctx.font = `11px ${theme.fontUi}`;
    ctx.fillStyle = theme.muted;
    const label = `${item.label} `;
    ctx.fillText(label, x, rowY);
    const labelWidth = ctx.measureText(label).width;
    ctx.fillStyle = theme.text;
    // The last item may use the rest of its row; a value still too wide is set smaller.
    const columns = i === paint.summary.length - 1 ? EXPORT.summaryColumns - (i % EXPORT.summaryColumns) : 1;
    ctx.fillText(fitFont(ctx, item.value, columns * column - labelWidth - 8, `700 11px ${theme.fontMono}`), x + labelWidth, rowY);
  });
  y += Math.ceil(paint.summary.length / EXPORT.summaryColumns) * EXPORT.summaryRow + EXPORT.spacing;

  ctx.save();
  ctx.translate(EXPORT.padding, y);
  drawGrid(ctx, paint);
  ctx.restore();
  y += gridSize(paint.calendar).height + EXPORT.spacing;

  ctx.font = `10px ${theme.fontUi}`;
  ctx.textBaseline = 'middle';
  let x = EXPORT.padding;
  const middle = y + EXPORT.legend / 2;
  for (const step of paint.legend) {
    ctx.fillStyle = step.color;
    ctx.beginPath();
    roundedBox(ctx, x, middle - 5.5, 11, 11, 2);
    ctx.fill();
    x += 16;
    ctx.fillStyle = theme.muted;
    ctx.fillText(step.label, x, middle);
    x += ctx.measureText(step.label).width + 12;
  }
  ctx.textAlign = 'right';
  ctx.fillText(paint.note, width - EXPORT.padding, middle);
  return canvas;
}
