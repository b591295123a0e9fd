// The fingerprint: the scores drawn as a radar chart on a canvas, one spoke per score, rings at
// every quarter of the scale, the scores' polygon filled over them.
import type { Score } from './scores';

const SIZE = 320;
const RADIUS = 92;
const LABEL_GAP = 12;

function themeColor(name: string, fallback: string): string {
  return getComputedStyle(document.documentElement).getPropertyValue(name).trim() || fallback;
}

/** Draws `scores` into `canvas` (SIZE × SIZE CSS pixels, sharp on high-density screens). */
export function drawRadar(canvas: HTMLCanvasElement, scores: readonly Score[]): void {
  const ratio = window.devicePixelRatio || 1;
  canvas.width = SIZE * ratio;
  canvas.height = SIZE * ratio;
  const ctx = canvas.getContext('2d');
  if (!ctx) return;
  ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
  ctx.clearRect(0, 0, SIZE, SIZE);
  const c = SIZE / 2;
  const n = scores.length;
  const at = (i: number, r: number): [number, number] => {
    const angle = -Math.PI / 2 + (2 * Math.PI * i) / n;
    return [c + r * Math.cos(angle), c + r * Math.sin(angle)];
  };
  const border = themeColor('--border', '#30363d');
  const muted = themeColor('--muted', '#8b949e');

  ctx.lineWidth = 1;
  ctx.strokeStyle = border;
  for (const quarter of [0.25, 0.5, 0.75, 1]) {
    ctx.beginPath();
    for (let i = 0; i <= n; i++) ctx.lineTo(...at(i % n, RADIUS * quarter));
    ctx.stroke();
  }
  for (let i = 0; i < n; i++) {
    ctx.beginPath();
    ctx.moveTo(c, c);
    ctx.lineTo(...at(i, RADIUS));
    ctx.stroke();
  }

  ctx.beginPath();
  scores.forEach((s, i) => ctx.lineTo(...at(i, (RADIUS * s.value) / 100)));
  ctx.closePath();
  ctx.fillStyle = 'rgba(34, 197, 94, .22)';
  ctx.fill();
  ctx.strokeStyle = '#22c55e';
  ctx.lineWidth = 2;
  ctx.stroke();
  ctx.fillStyle = '#22c55e';
  scores.forEach((s, i) => {
    ctx.beginPath();
    ctx.arc(...at(i, (RADIUS * s.value) / 100), 3, 0, 2 * Math.PI);
    ctx.fill();
  });

  ctx.fillStyle = muted;
  ctx.font = `10px ${themeColor('--font-ui', 'sans-serif')}`;
  ctx.textBaseline = 'middle';
  scores.forEach((s, i) => {
    const [x, y] = at(i, RADIUS + LABEL_GAP);
    ctx.textAlign = Math.abs(x - c) < 4 ? 'center' : x < c ? 'right' : 'left';
    ctx.fillText(s.name, x, y);
  });
}

export const RADAR_SIZE = SIZE;
