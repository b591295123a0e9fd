// Types of the Emscripten loader of the engine's WebAssembly module (built with MODULARIZE).
export interface TalvenorEngineModule {
  HEAPU8: Uint8Array;
  HEAP32: Int32Array;
  HEAPF32: Float32Array;
  HEAPF64: Float64Array;
  _malloc(bytes: number): number;
  _free(pointer: number): void;
  UTF8ToString(pointer: number, maxBytes?: number): string;
  stringToUTF8(text: string, pointer: number, maxBytes: number): void;
  lengthBytesUTF8(text: string): number;
  _tv_polyline_length(lat: number, lon: number, count: number): number;
}

export interface TalvenorEngineOptions {
  wasmBinary?: ArrayBuffer | Uint8Array;
  locateFile?: (file: string, prefix: string) => string;
}

declare function createTalvenorEngine(options?: TalvenorEngineOptions): Promise<TalvenorEngineModule>;
export default createTalvenorEngine;
