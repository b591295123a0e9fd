// Types of the Emscripten loader of the engine's WebAssembly module (built with MODULARIZE).
// Pointers, sizes and handles are numbers (wasm32 addresses; read them with `>>> 0`).
export interface TalvenorEngineModule {
  HEAPU8: Uint8Array;
  HEAP32: Int32Array;
  HEAPU32: Uint32Array;
  HEAPF32: Float32Array;
  HEAPF64: Float64Array;
  _malloc(bytes: number): number;
  _free(pointer: number): void;
  UTF8ToString(pointer: number, maxBytes?: number): string;
  stringToUTF8(text: string, pointer: number, maxBytes: number): void;
  lengthBytesUTF8(text: string): number;

  // engine/wasm/bindings.cpp: every engine call by name, its inputs a table of fields (24 bytes
  // each), its outcome a handle (0: the engine's memory could not hold the work, nothing is left
  // allocated) whose fields are read the same way and then released.
  _tv_call(name: number, inputs: number, count: number): number;
  _tv_outcome_fields(outcome: number): number;
  _tv_outcome_field_count(outcome: number): number;
  _tv_outcome_free(outcome: number): void;
  _tv_allocated_bytes(): number;
}

export interface TalvenorEngineOptions {
  wasmBinary?: ArrayBuffer | Uint8Array;
  locateFile?: (file: string, prefix: string) => string;
  // Called when the module aborts (out of memory outside the guarded calls, a trap); it is then
  // unusable.
  onAbort?: (reason: unknown) => void;
}

declare function createTalvenorEngine(options?: TalvenorEngineOptions): Promise<TalvenorEngineModule>;
export default createTalvenorEngine;
