// Loads the engine's WebAssembly module in the page; the .wasm file is served by the host next to
// the page. loadEngine() gives the same instance until that instance fails (EngineAbortedError, see
// engine.ts); the next call then loads a fresh one.
import createTalvenorEngine from 'talvenor-engine';
import { engineLoader } from './engine';

export const loadEngine = engineLoader((onAbort) => createTalvenorEngine({ locateFile: (file) => `/engine/${file}`, onAbort }));
