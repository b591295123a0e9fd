// Folders given to the page itself (in a browser; the application's window hands folders over
// through the host): a folder chosen through the folder input arrives as every file inside it,
// dropped folders are walked through the drop's entries. Either way the files intake reads (by
// their names: GPX, FIT, TCX, each also gzipped, and ZIP) are taken and the rest are counted,
// not named. A file dropped on its own is taken whatever its name: intake says what it is.
import type { Failure } from '../core/intake-files';
import { isTrackFileName } from '../core/track-format';
import type { StopSignal } from '../core/intake-files';
import type { FolderWalk } from './intake';

// Files taken from folders, at most (as the host's walk of folders).
export const MAX_FOLDER_FILES = 100_000;
// Folders below a dropped folder entered, at most.
const MAX_DEPTH = 32;

export function isIntakeFileName(name: string): boolean {
  return isTrackFileName(name) || /\.zip$/i.test(name);
}

export interface FolderFiles extends FolderWalk {
  files: File[];
  failures: Failure[];
}

// The files of a chosen folder (the input's list) that intake reads.
export function takeFromFolder(files: readonly File[]): FolderFiles {
  const taken = files.filter((file) => isIntakeFileName(file.name));
  return taken.length > MAX_FOLDER_FILES
    ? { files: taken.slice(0, MAX_FOLDER_FILES), failures: [], passedOver: files.length - taken.length, ended: 'at-limit' }
    : { files: taken, failures: [], passedOver: files.length - taken.length };
}

// The parts of the entries API (webkitGetAsEntry) the walk uses.
export interface Entry {
  readonly name: string;
  readonly isFile: boolean;
  readonly isDirectory: boolean;
}
export interface FileEntry extends Entry {
  file(done: (file: File) => void, failed: (error: unknown) => void): void;
}
export interface DirectoryEntry extends Entry {
  createReader(): { readEntries(done: (entries: Entry[]) => void, failed: (error: unknown) => void): void };
}

export interface WalkDeps {
  stop?: StopSignal;
  // Called as the walk goes: files found and passed over so far.
  onProgress?: (found: number, passedOver: number) => void;
  maxFiles?: number;
}

// Walks the dropped entries: files given on their own are taken, folders searched.
export async function walkEntries(entries: readonly Entry[], deps: WalkDeps = {}): Promise<FolderFiles> {
  const maxFiles = deps.maxFiles ?? MAX_FOLDER_FILES;
  const out: FolderFiles = { files: [], failures: [], passedOver: 0 };
  const fileOf = (entry: FileEntry) => new Promise<File>((resolve, reject) => entry.file(resolve, reject));
  const take = async (entry: FileEntry, path: string) => {
    if (out.files.length >= maxFiles) {
      out.ended = 'at-limit';
      return;
    }
    try {
      out.files.push(await fileOf(entry));
    } catch {
      out.failures.push({ name: path, reason: 'unreadable-file' });
    }
  };
  const visit = async (entry: Entry, path: string, depth: number, given: boolean): Promise<void> => {
    if (out.ended) return;
    if (deps.stop?.stopped) {
      out.ended = 'stopped';
      return;
    }
    if (entry.isDirectory) {
      if (depth > MAX_DEPTH) {
        out.failures.push({ name: path, reason: 'unreadable-file', detail: 'a folder nested too deeply' });
        return;
      }
      const reader = (entry as DirectoryEntry).createReader();
      // Each call gives the next part of the folder, an empty list at its end.
      const children: Entry[] = [];
      for (;;) {
        let part: Entry[];
        try {
          part = await new Promise<Entry[]>((resolve, reject) => reader.readEntries(resolve, reject));
        } catch {
          out.failures.push({ name: path, reason: 'unreadable-file' });
          return;
        }
        if (part.length === 0) break;
        children.push(...part);
      }
      children.sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0));
      for (const child of children) await visit(child, `${path}/${child.name}`, depth + 1, false);
      deps.onProgress?.(out.files.length, out.passedOver);
    } else if (entry.isFile && (given || isIntakeFileName(entry.name))) {
      await take(entry as FileEntry, path);
    } else {
      out.passedOver++;
    }
  };
  for (const entry of entries) await visit(entry, entry.name, 0, true);
  return out;
}
