// Promises over IndexedDB's requests and transactions, and a writer that issues many puts in one
// transaction a slice at a time, so that copying large records never holds the page long.
import { SLICE_MS } from '../core/time-slice';

export function requestDone<T>(request: IDBRequest<T>): Promise<T> {
  return new Promise((resolve, reject) => {
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error ?? new Error('the request failed'));
  });
}

// Resolves when the transaction has committed; rejects when it aborts (nothing of it is kept).
export function transactionDone(tx: IDBTransaction): Promise<void> {
  return new Promise((resolve, reject) => {
    tx.oncomplete = () => resolve();
    tx.onabort = () => reject(tx.error ?? new Error('the write was refused'));
    tx.onerror = (event) => event.preventDefault();
  });
}

// Runs `issue(i)` for i = 0 … count - 1 in the transaction, a slice at a time: each slice starts
// from the success of the previous slice's last request, which keeps the transaction open.
export function issueInSlices(count: number, issue: (i: number) => IDBRequest): Promise<void> {
  return new Promise((resolve, reject) => {
    let i = 0;
    const slice = () => {
      const start = performance.now();
      let last: IDBRequest | undefined;
      while (i < count && (last === undefined || performance.now() - start < SLICE_MS)) last = issue(i++);
      if (i >= count) resolve();
      else last!.onsuccess = slice;
    };
    try {
      slice();
    } catch (error) {
      reject(error instanceof Error ? error : new Error(String(error)));
    }
  });
}
