// Loads the engine's WebAssembly module in the page, once; the .wasm file is served by the host
// next to the page.
import createTalvenorEngine from 'talvenor-engine';
import { engineFromModule, type Engine } from './engine';

let loading: Promise<Engine> | undefined;

export function loadEngine(): Promise<Engine> {
  loading ??= createTalvenorEngine({ locateFile: (file) => `/engine/${file}` }).then(engineFromModule);
  return loading;
}
