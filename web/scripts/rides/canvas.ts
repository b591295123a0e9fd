// Canvas helpers shared by the page's charts: sharp canvases at the screen's pixel density, the
// theme's colours and fonts for drawing, rounded boxes, and PNG encoding.

/**
 * Sizes the canvas to `width` × `height` layout pixels drawn at `scale` canvas pixels each, and
 * returns its context, cleared and scaled so that drawing happens in layout pixels.
 */
export function prepareCanvas(
  canvas: HTMLCanvasElement,
  width: number,
  height: number,
  scale = window.devicePixelRatio || 1,
): CanvasRenderingContext2D {
  canvas.width = Math.round(width * scale);
  canvas.height = Math.round(height * scale);
  canvas.style.width = `${width}px`;
  canvas.style.height = `${height}px`;
  const context = canvas.getContext('2d');
  if (!context) throw new Error('this web view cannot draw on a canvas');
  context.setTransform(scale, 0, 0, scale, 0, 0);
  context.clearRect(0, 0, width, height);
  return context;
}

export interface Theme {
  bg: string;
  surface: string;
  border: string;
  accent: string;
  accent2: string;
  text: string;
  muted: string;
  fontUi: string;
  fontMono: string;
}

/** The theme tokens as the style sheet sets them, for drawing. */
export function theme(): Theme {
  const style = getComputedStyle(document.documentElement);
  const token = (name: string, fallback: string) => style.getPropertyValue(name).trim() || fallback;
  return {
    bg: token('--bg', '#0f1117'),
    surface: token('--surface', '#1a1d27'),
    border: token('--border', '#2a2e3f'),
    accent: token('--accent', '#4f9eff'),
    accent2: token('--accent2', '#7c3aed'),
    text: token('--text', '#e2e8f0'),
    muted: token('--muted', '#94a3b8'),
    fontUi: token('--font-ui', 'system-ui, sans-serif'),
    fontMono: token('--font-mono', 'monospace'),
  };
}

/** "#rrggbb" with an opacity, as "rgba(r, g, b, a)"; other colours are returned unchanged. */
export function withAlpha(color: string, alpha: number): string {
  const match = /^#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$/i.exec(color);
  if (!match) return color;
  const [r, g, b] = match.slice(1).map((hex) => parseInt(hex, 16));
  return `rgba(${r}, ${g}, ${b}, ${alpha})`;
}

/** Adds a box with rounded corners to the current path (radius kept within the box). */
export function roundedBox(ctx: CanvasRenderingContext2D, x: number, y: number, w: number, h: number, radius: number): void {
  const r = Math.max(0, Math.min(radius, w / 2, h / 2));
  ctx.moveTo(x + r, y);
  ctx.arcTo(x + w, y, x + w, y + h, r);
  ctx.arcTo(x + w, y + h, x, y + h, r);
  ctx.arcTo(x, y + h, x, y, r);
  ctx.arcTo(x, y, x + w, y, r);
  ctx.closePath();
}

/** A box with its top corners rounded and its bottom square (a bar standing on a base line). */
export function barBox(ctx: CanvasRenderingContext2D, x: number, y: number, w: number, h: number, radius: number): void {
  const r = Math.max(0, Math.min(radius, w / 2, h));
  ctx.moveTo(x, y + h);
  ctx.lineTo(x, y + r);
  ctx.arcTo(x, y, x + r, y, r);
  ctx.arcTo(x + w, y, x + w, y + r, r);
  ctx.lineTo(x + w, y + h);
  ctx.closePath();
}

/** The text cut to `maxWidth` with an ellipsis. */
export function fitText(ctx: CanvasRenderingContext2D, text: string, maxWidth: number): string {
  if (ctx.measureText(text).width <= maxWidth) return text;
  let cut = text;
  while (cut.length > 0 && ctx.measureText(`${cut}…`).width > maxWidth) cut = cut.slice(0, -1);
  return `${cut.trimEnd()}…`;
}

/**
 * Sets `font` on the context, made smaller (down to `minShare` of its size, a pixel at a time)
 * where the text would be wider than `maxWidth`, and returns the text to draw: whole wherever the
 * smallest size holds it, else cut with an ellipsis at that size.
 */
export function fitFont(ctx: CanvasRenderingContext2D, text: string, maxWidth: number, font: string, minShare = 0.6): string {
  ctx.font = font;
  const size = /(\d+(?:\.\d+)?)px/.exec(font);
  if (!size || ctx.measureText(text).width <= maxWidth) return fitText(ctx, text, maxWidth);
  const px = Number(size[1]);
  for (let next = Math.floor(px) - 1; next >= Math.ceil(px * minShare); next--) {
    ctx.font = font.replace(size[0], `${next}px`);
    if (ctx.measureText(text).width <= maxWidth) return text;
  }
  return fitText(ctx, text, maxWidth);
}

/** The canvas's image as a PNG at its pixel size. */
export function canvasPng(canvas: HTMLCanvasElement): Promise<Blob> {
  return new Promise((resolve, reject) =>
    canvas.toBlob((blob) => (blob ? resolve(blob) : reject(new Error('the image could not be encoded as PNG'))), 'image/png'),
  );
}
