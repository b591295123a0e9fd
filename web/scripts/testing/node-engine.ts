// Loads the engine's WebAssembly build in node for tests: the loader and .wasm come from
// TALVENOR_ENGINE_WASM_DIR (the build's engine-wasm folder).
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import type createTalvenorEngine from 'talvenor-engine';
import { engineFromModule, type Engine } from '../engine/engine.ts';

const wasmDir = path.resolve(process.env['TALVENOR_ENGINE_WASM_DIR'] ?? 'build/engine-wasm');

let loading: Promise<Engine> | undefined;

export function loadNodeEngine(): Promise<Engine> {
  if (!loading) {
    const factory = createRequire(import.meta.url)(path.join(wasmDir, 'talvenor-engine.js')) as typeof createTalvenorEngine;
    loading = factory({ wasmBinary: readFileSync(path.join(wasmDir, 'talvenor-engine.wasm')) }).then(engineFromModule);
  }
  return loading;
}
