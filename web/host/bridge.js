// Injected by the host at document start into the main frame of the page origin, before the
// page's own scripts: the global `talvenor` object through which the page asks the host for its
// services. Each call returns a promise that the host settles; refusals reject it. Requests go
// to the host's channel (bridge-channel.js) as events on the document.
(() => {
  'use strict';
  const pending = new Map();
  let nextId = 1;

  document.addEventListener('talvenor:reply', (event) => {
    let answer;
    try {
      answer = JSON.parse(event.detail);
    } catch {
      return;
    }
    const settle = answer && pending.get(answer.id);
    if (!settle) return;
    pending.delete(answer.id);
    if (answer.ok) settle.resolve(answer.value === null ? undefined : answer.value);
    else settle.reject(new Error(answer.error));
  });

  // What the host tells the page of its own accord (files dragged over the window, the walk of
  // handed folders, batches of files waiting) arrives as `talvenor:host` events with JSON text.
  const listeners = [];
  document.addEventListener('talvenor:host', (event) => {
    let message;
    try {
      message = JSON.parse(event.detail);
    } catch {
      return;
    }
    for (const listener of listeners) listener(message);
  });

  const call = (module, method, args) =>
    new Promise((resolve, reject) => {
      const id = nextId++;
      pending.set(id, { resolve, reject });
      const detail = JSON.stringify({ id, module, method, args: args.map(String) });
      document.dispatchEvent(new CustomEvent('talvenor:request', { detail }));
    });

  const bridge = Object.freeze({
    opener: Object.freeze({
      open: (address) => call('opener', 'open', [address]),
    }),
    downloads: Object.freeze({
      // How the download of `address` (the address the page handed to the web view) ended:
      // { outcome: 'saved', fileName } | { outcome: 'cancelled' } | { outcome: 'failed', reason }.
      outcome: (address) => call('downloads', 'outcome', [address]),
    }),
    system: Object.freeze({
      // How many processors the application may use (a number).
      processors: () => call('system', 'processors', []),
    }),
    files: Object.freeze({
      // The batches of files handed to the application (dropped on the window, opened with it,
      // folders chosen) waiting for the page: [{ files: [{ name, address, size }], refused:
      // [{ name, why }], skipped, stopped, atLimit }]. Each address reads its file once.
      take: () => call('files', 'take', []),
      // Stops walking the folders handed over; what was found is kept.
      stop: () => call('files', 'stop', []),
      // Asks the user for folders to load (their files come as a batch); whether any was chosen.
      chooseFolder: () => call('files', 'chooseFolder', []),
      // Calls `listener` with { event: 'drag', over } while files are dragged over the window,
      // { event: 'walking', found, skipped } as folders are walked, { event: 'files' } when a
      // batch waits.
      listen: (listener) => {
        listeners.push(listener);
      },
    }),
    window: Object.freeze({
      // Closes the application's window (quits).
      close: () => call('window', 'close', []),
      toggleFullscreen: () => call('window', 'toggleFullscreen', []),
      // step: 'in', 'out' or 'reset'; resolves with the new zoom level (1 = 100 %).
      zoom: (step) => call('window', 'zoom', [step]),
    }),
    // The host grants no logging operation: every call is refused.
    log: Object.freeze({
      info: (message) => call('log', 'info', [message]),
      warn: (message) => call('log', 'warn', [message]),
      error: (message) => call('log', 'error', [message]),
    }),
  });
  Object.defineProperty(window, 'talvenor', { value: bridge, enumerable: false });
})();
