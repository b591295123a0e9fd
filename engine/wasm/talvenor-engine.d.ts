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

  // engine/wasm/bindings.cpp. A returned outcome handle of 0: the engine's memory could not hold
  // the work (nothing is left allocated).
  _tv_gpx_max_bytes(): number;
  _tv_allocated_bytes(): number;
  _tv_measure_count(): number;
  _tv_measure_name(index: number): number;

  // Reading GPX and decoding stored points: an outcome handle, its accessors, and its release.
  _tv_gpx_read(bytes: number, size: number, fileName: number, keepPartial: number): number;
  _tv_points_decode(text: number, size: number): number;
  _tv_gpx_free(outcome: number): void;
  _tv_gpx_ok(outcome: number): number;
  _tv_gpx_failure(outcome: number): number;
  _tv_gpx_failure_line(outcome: number): number;
  _tv_gpx_message(outcome: number): number;
  _tv_gpx_name(outcome: number): number;
  _tv_gpx_name_source(outcome: number): number;
  _tv_gpx_from_routes(outcome: number): number;
  _tv_gpx_skipped_points(outcome: number): number;
  _tv_gpx_fingerprint(outcome: number): number;
  _tv_gpx_measure(outcome: number, index: number): number;
  _tv_gpx_warning_count(outcome: number): number;
  _tv_gpx_warning_kind(outcome: number, index: number): number;
  _tv_gpx_warning_line(outcome: number, index: number): number;
  _tv_gpx_warning_message(outcome: number, index: number): number;
  _tv_gpx_point_count(outcome: number): number;
  _tv_gpx_lat(outcome: number): number;
  _tv_gpx_lon(outcome: number): number;
  _tv_gpx_ele(outcome: number): number;
  _tv_gpx_time(outcome: number): number;
  _tv_gpx_segment_start_count(outcome: number): number;
  _tv_gpx_segment_starts(outcome: number): number;

  // Operations on points handed in as columns (lat, lon, ele, time, count, starts, startCount).
  _tv_write_gpx(name: number, lat: number, lon: number, ele: number, time: number, count: number, starts: number, startCount: number): number;
  _tv_encode_points(lat: number, lon: number, ele: number, time: number, count: number, starts: number, startCount: number): number;
  _tv_text_free(outcome: number): void;
  _tv_text_error(outcome: number): number;
  _tv_text_data(outcome: number): number;
  _tv_text_size(outcome: number): number;
  _tv_simplify(lat: number, lon: number, ele: number, time: number, count: number, starts: number, startCount: number, toleranceMetres: number): number;
  _tv_indices_free(outcome: number): void;
  _tv_indices_error(outcome: number): number;
  _tv_indices_data(outcome: number): number;
  _tv_indices_size(outcome: number): number;
  _tv_resample(lat: number, lon: number, ele: number, time: number, count: number, starts: number, startCount: number, maxSpacing: number, maxGap: number): number;
  _tv_resample_free(outcome: number): void;
  _tv_resample_ok(outcome: number): number;
  _tv_resample_message(outcome: number): number;
  _tv_resample_size(outcome: number): number;
  _tv_resample_lat(outcome: number): number;
  _tv_resample_lon(outcome: number): number;
  _tv_resample_time(outcome: number): number;
  _tv_resample_run_count(outcome: number): number;
  _tv_resample_runs(outcome: number): number;
  _tv_motion(lat: number, lon: number, ele: number, time: number, count: number, pathLat: number, pathLon: number, pathCount: number): number;
  _tv_motion_free(outcome: number): void;
  _tv_motion_ok(outcome: number): number;
  _tv_motion_message(outcome: number): number;
  _tv_motion_speed(outcome: number): number;
  _tv_motion_grade(outcome: number): number;

  // Surface analysis (engine/wasm/bindings.cpp): a plan handle read by column number, and matching.
  _tv_surface_plan(lat: number, lon: number, ele: number, time: number, count: number, starts: number, startCount: number, step: number): number;
  _tv_surface_plan_free(plan: number): void;
  _tv_surface_plan_message(plan: number): number;
  _tv_surface_plan_array(plan: number, which: number): number;
  _tv_surface_plan_size(plan: number, which: number): number;
  _tv_surface_match(
    lat: number, lon: number, heading: number, count: number,
    wayLat: number, wayLon: number, vertexCount: number, lineStarts: number, lineCount: number,
    tags: number, tagsSize: number, classes: number,
  ): void;

  // A track's chart profile and quality counts (engine/wasm/bindings.cpp).
  _tv_profile(lat: number, lon: number, ele: number, time: number, count: number, starts: number, startCount: number, columns: number): number;
  _tv_profile_free(outcome: number): void;
  _tv_profile_error(outcome: number): number;
  _tv_profile_size(outcome: number): number;
  _tv_profile_values(outcome: number): number;
  _tv_profile_quality(outcome: number): number;

  // Reading FIT and TCX into the outcome that _tv_gpx_read gives.
  _tv_fit_max_bytes(): number;
  _tv_fit_read(bytes: number, size: number, fileName: number): number;
  _tv_tcx_read(bytes: number, size: number, fileName: number, keepPartial: number): number;

  // Track lines by zoom level: levels (count bytes), bounds (4 doubles) and runs (4 doubles for
  // each run of _tv_line_run_points() points) written by the engine.
  _tv_line_run_points(): number;
  _tv_line_levels(lat: number, lon: number, ele: number, time: number, count: number, starts: number, startCount: number, tolerancePx: number, levels: number, bounds: number, runs: number): number;

  // Raw DEFLATE data unpacked within a limit: error 0 unpacked, 1 damaged, 2 over the limit.
  _tv_inflate(packed: number, size: number, limit: number, sizeHint: number): number;
  _tv_inflate_free(outcome: number): void;
  _tv_inflate_error(outcome: number): number;
  _tv_inflate_data(outcome: number): number;
  _tv_inflate_size(outcome: number): number;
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
