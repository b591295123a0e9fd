// The intake worker's bundled script (page/intake-worker.ts), built on its own and handed to the
// page's bundle as text.
declare module 'talvenor-intake-worker' {
  const source: string;
  export default source;
}
