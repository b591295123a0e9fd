// The pixels of the fog's layers (map/hex-layer.ts) in the page: the pixel of a layer over a
// position, read from the layer's canvas once every fog layer is drawn.
import type { Page } from 'playwright-core';

/** The [r, g, b, a] of the layer whose element has class `layerClass`, over (lat, lon). */
export async function fogPixelAt(page: Page, layerClass: string, lat: number, lon: number): Promise<number[]> {
  return page.evaluate(
    async ({ layerClass, lat, lon }) => {
      await Promise.all(Object.values((window as any).FOW.mapLayers).map((layer: any) => layer.idle()));
      const map = (window as any).talvenorPage.mapView.map;
      const box = map.getContainer().getBoundingClientRect();
      const at = map.latLngToContainerPoint([lat, lon]);
      const [x, y] = [box.left + at.x, box.top + at.y];
      const canvas = document.querySelector<HTMLCanvasElement>(`canvas.${layerClass}`);
      const r = canvas?.getBoundingClientRect();
      if (!canvas || !r || x < r.left || x >= r.right || y < r.top || y >= r.bottom) throw new Error(`no canvas of .${layerClass} at ${lat}, ${lon}`);
      const px = Math.floor(((x - r.left) * canvas.width) / r.width);
      const py = Math.floor(((y - r.top) * canvas.height) / r.height);
      return Array.from(canvas.getContext('2d')!.getImageData(px, py, 1, 1).data);
    },
    { layerClass, lat, lon },
  );
}
