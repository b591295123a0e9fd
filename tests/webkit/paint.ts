// What the web view actually paints, for checks that computed styles cannot make: a control that
// the engine draws as a system widget keeps the page's colours in its computed style while its
// picture shows something else.
import type { Session } from './webdriver.ts';

export type Rgb = readonly [number, number, number];

/** Relative luminance of an sRGB colour (0 black, 1 white). */
export function luminance([r, g, b]: Rgb): number {
  const linear = (c: number) => {
    const s = c / 255;
    return s <= 0.04045 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
  };
  return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
}

/** Contrast ratio of two colours, 1 (none) to 21 (black on white). */
export function contrast(a: Rgb, b: Rgb): number {
  const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x) as [number, number];
  return (hi + 0.05) / (lo + 0.05);
}

/** Parses "rgb(r, g, b)" or "rgba(r, g, b, a)". */
export function parseRgb(css: string): Rgb {
  const parts = css.match(/[\d.]+/g)?.map(Number);
  if (!parts || parts.length < 3) throw new Error(`not an rgb() colour: ${css}`);
  return [parts[0]!, parts[1]!, parts[2]!];
}

/**
 * The colours of an element's picture: the one that covers most of it (its background) and the one
 * that stands out most from that (its text, where it has text).
 */
export async function paintedColours(session: Session, css: string): Promise<{ background: Rgb; text: Rgb }> {
  const png = (await session.elementScreenshot(css)).toString('base64');
  const pixels = await session.execute<number[]>(
    `const picture = new Image();
    picture.src = 'data:image/png;base64,' + args[0];
    await picture.decode();
    const canvas = document.createElement('canvas');
    canvas.width = picture.width;
    canvas.height = picture.height;
    const context = canvas.getContext('2d');
    context.drawImage(picture, 0, 0);
    return Array.from(context.getImageData(0, 0, canvas.width, canvas.height).data);`,
    png,
  );
  const counts = new Map<number, number>();
  for (let i = 0; i < pixels.length; i += 4) {
    const key = (pixels[i]! << 16) | (pixels[i + 1]! << 8) | pixels[i + 2]!;
    counts.set(key, (counts.get(key) ?? 0) + 1);
  }
  const rgb = (key: number): Rgb => [(key >> 16) & 255, (key >> 8) & 255, key & 255];
  const background = rgb([...counts].sort((a, b) => b[1] - a[1])[0]![0]);
  let text = background;
  for (const key of counts.keys()) if (contrast(rgb(key), background) > contrast(text, background)) text = rgb(key);
  return { background, text };
}
