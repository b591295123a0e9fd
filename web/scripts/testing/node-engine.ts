// Loads the engine's WebAssembly build in node for tests: the loader and .wasm come from
// TALVENOR_ENGINE_WASM_DIR (the build's engine-wasm folder).
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import type createTalvenorEngine from 'talvenor-engine';
import type { TalvenorEngineModule } from 'talvenor-engine';
import { engineLoader } from '../engine/engine.ts';

const wasmDir = path.resolve(process.env['TALVENOR_ENGINE_WASM_DIR'] ?? 'build/engine-wasm');

// A fresh module, handing emscripten `onAbort`.
export function createNodeModule(onAbort?: (reason: unknown) => void): Promise<TalvenorEngineModule> {
  const factory = createRequire(import.meta.url)(path.join(wasmDir, 'talvenor-engine.js')) as typeof createTalvenorEngine;
  return factory({ wasmBinary: readFileSync(path.join(wasmDir, 'talvenor-engine.wasm')), ...(onAbort ? { onAbort } : {}) });
}

// The page's loadEngine() as node tests use it.
export const loadNodeEngine = engineLoader(createNodeModule);
