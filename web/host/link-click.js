// Injected by the host at document start after the bridge: a click on a link meant for a new
// window (target "_blank") with an http, https, mailto or tel address hands the address to the
// host, which opens it in the system's default program; the web view opens no window itself.
(() => {
  'use strict';
  const OUTSIDE = /^(https?:\/\/|mailto:|tel:)/;

  const onClick = (event) => {
    const start = event.target instanceof Element ? event.target : event.target && event.target.parentElement;
    const anchor = start ? start.closest('a') : null;
    if (!anchor) return;
    const address = typeof anchor.href === 'string' ? anchor.href : '';
    if (address === '' || !OUTSIDE.test(address) || anchor.target !== '_blank') return;
    event.preventDefault();
    // A refusal changes nothing on the page: the click has already been cancelled.
    window.talvenor.opener.open(address).catch(() => {});
  };

  const install = () => (document.body || document.documentElement).addEventListener('click', onClick);

  if (document.readyState === 'complete' || document.readyState === 'interactive') {
    install();
  } else {
    document.addEventListener('DOMContentLoaded', install, { capture: true, once: true });
  }
})();
