// Chart canvases kept from one redraw to the next: each chart keeps its one canvas, which is
// painted again only when the chart's inputs change. A redraw after a change that leaves a chart
// alone paints nothing, and one that changes it reuses the canvas and its drawing context. The
// caller puts the canvas (back) in its place.
import { h } from '../../core/dom';

export class KeptCanvases {
  private readonly kept = new Map<string, { inputs: string; readonly canvas: HTMLCanvasElement }>();

  /**
   * The canvas of chart `slot`, painted by `draw` unless it already shows `inputs` (a text that
   * changes whenever the drawing would).
   */
  canvas(slot: string, inputs: string, className: string, draw: (canvas: HTMLCanvasElement) => void): HTMLCanvasElement {
    let kept = this.kept.get(slot);
    if (kept?.inputs === inputs) return kept.canvas;
    kept ??= { inputs, canvas: h('canvas', { class: className }) };
    kept.inputs = inputs;
    this.kept.set(slot, kept);
    // Painted out of the document: a canvas in it makes the browser bring the page's styles up to
    // date when its font is set, in the middle of a redraw.
    kept.canvas.remove();
    draw(kept.canvas);
    return kept.canvas;
  }
}
