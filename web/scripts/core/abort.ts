// The rejection of work that its caller aborted (a request, a wait, a run), made and recognised
// alike everywhere: views show it as nothing at all.

/** The error an aborted request or wait rejects with. */
export function abortError(): Error {
  return new DOMException('The work was aborted.', 'AbortError');
}

/** Whether `error` is the rejection of aborted work. */
export function isAbortError(error: unknown): boolean {
  return (error as { name?: unknown } | null)?.name === 'AbortError';
}
