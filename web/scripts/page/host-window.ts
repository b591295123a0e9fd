// The window around the page: quitting, full screen and page zoom. In the application the host
// does them (its bridge's "window" operations); in a plain browser the page uses what the
// browser offers, or leaves the key to the browser.

export type ZoomStep = 'in' | 'out' | 'reset';

// The part of the host's bridge object (injected by the host) that runs the window.
interface HostWindowBridge {
  readonly window: {
    close(): Promise<unknown>;
    toggleFullscreen(): Promise<unknown>;
    zoom(step: ZoomStep): Promise<unknown>;
  };
}

function hostWindow(): HostWindowBridge['window'] | undefined {
  return (window as { talvenor?: Partial<HostWindowBridge> }).talvenor?.window;
}

/** Closes the application's window; in a browser nothing happens (a page may not close its tab). */
export function quitApplication(): void {
  void hostWindow()?.close().catch(() => {});
}

/** Switches the window to full screen and back. */
export function toggleFullScreen(): void {
  const host = hostWindow();
  if (host) {
    void host.toggleFullscreen().catch(() => {});
  } else if (document.fullscreenElement) {
    void document.exitFullscreen().catch(() => {});
  } else {
    void document.documentElement.requestFullscreen?.().catch(() => {});
  }
}

/**
 * Zooms the page in the application's window; returns false in a browser, whose own zoom keys
 * then do it.
 */
export function zoomPage(step: ZoomStep): boolean {
  const host = hostWindow();
  if (!host) return false;
  void host.zoom(step).catch(() => {});
  return true;
}
