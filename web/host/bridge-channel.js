// Injected by the host at document start into the main frame of the page origin, in the host's
// isolated script world: the only place from which messages reach the host. Page scripts share
// the document with this world but none of its objects, and frames inside the page get no
// channel at all. The page-world bridge (bridge.js) asks through `talvenor:request` events on
// the document; the answers come back as `talvenor:reply` events. Both carry JSON text, which
// crosses between script worlds unchanged.
(() => {
  'use strict';
  const channel = window.webkit.messageHandlers.talvenor;
  const reply = (id, answer) =>
    document.dispatchEvent(new CustomEvent('talvenor:reply', { detail: JSON.stringify({ id, ...answer }) }));

  document.addEventListener('talvenor:request', (event) => {
    let request;
    try {
      request = JSON.parse(event.detail);
    } catch {
      return;
    }
    if (!request || typeof request.id !== 'number' || !Array.isArray(request.args)) return;
    const { id, module, method, args } = request;
    channel.postMessage({ module: String(module), method: String(method), args: args.map(String) }).then(
      (value) => reply(id, { ok: true, value: value === undefined ? null : value }),
      (error) => reply(id, { ok: false, error: String(error && error.message ? error.message : error) }),
    );
  });
})();
