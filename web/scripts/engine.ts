// The page's one door to the track engine (WebAssembly): loads the module once and converts
// between typed arrays and the module's linear memory. Nothing else touches the module's heap.
import type { TalvenorEngineModule } from 'talvenor-engine';

export interface Engine {
  // Length in metres along the positions (haversine).
  polylineLength(lat: Float64Array, lon: Float64Array): number;
}

class WasmEngine implements Engine {
  constructor(private readonly module: TalvenorEngineModule) {}

  polylineLength(lat: Float64Array, lon: Float64Array): number {
    if (lat.length !== lon.length) throw new RangeError('latitude and longitude counts differ');
    return this.withArrays([lat, lon], ([latPtr, lonPtr]) => this.module._tv_polyline_length(latPtr, lonPtr, lat.length));
  }

  // Copies the arrays into the module's memory for the duration of `use`, then frees them.
  private withArrays<T>(arrays: Float64Array[], use: (pointers: number[]) => T): T {
    const pointers = arrays.map((a) => {
      const pointer = this.module._malloc(Math.max(a.byteLength, 8));
      this.module.HEAPF64.set(a, pointer / 8);
      return pointer;
    });
    try {
      return use(pointers);
    } finally {
      pointers.forEach((p) => this.module._free(p));
    }
  }
}

// Wraps a loaded module; the page loads it through engine-loader.ts, node tests through
// testing/node-engine.ts.
export function engineFromModule(module: TalvenorEngineModule): Engine {
  return new WasmEngine(module);
}
