// Injected by the host at document start into every document of the page origin, before the
// page's own scripts: the global `talvenor` object through which the page asks the host for its
// services. Each call returns a promise that the host settles; refusals reject it.
(() => {
  'use strict';
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers.talvenor;
  const call = (module, method, args) =>
    channel
      ? channel.postMessage({ module, method, args: args.map(String) })
      : Promise.reject(new Error('the host bridge is not available'));
  const bridge = Object.freeze({
    opener: Object.freeze({
      open: (address) => call('opener', 'open', [address]),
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
