// A process's descendants (for a benchmark, the browser or the host with its web view, and theirs),
// read from /proc: what they hold in memory and the CPU time they have used.
import { readdir, readFile } from 'node:fs/promises';

// Linux counts CPU time in clock ticks of 1/100 s.
const TICKS_PER_SECOND = 100;

interface ProcessStat {
  readonly pid: number;
  readonly parent: number;
  readonly residentBytes: number;
  readonly cpuSeconds: number;
}

// The descendants of `root` (by default this process) running now.
export async function descendants(root = process.pid): Promise<ProcessStat[]> {
  const stats = new Map<number, ProcessStat>();
  for (const entry of await readdir('/proc')) {
    const pid = Number(entry);
    if (!Number.isInteger(pid)) continue;
    try {
      const stat = await readFile(`/proc/${pid}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      stats.set(pid, {
        pid,
        parent: Number(fields[1]),
        cpuSeconds: (Number(fields[11]) + Number(fields[12])) / TICKS_PER_SECOND,
        residentBytes: Number(fields[21]) * 4096,
      });
    } catch {
      // The process ended meanwhile.
    }
  }
  const under = (pid: number): boolean => {
    for (let p = stats.get(pid)?.parent; p !== undefined && p > 1; p = stats.get(p)?.parent) if (p === root) return true;
    return false;
  };
  return [...stats.values()].filter((stat) => under(stat.pid));
}

// Resident memory of the descendants, in bytes.
export async function descendantMemory(): Promise<number> {
  return (await descendants()).reduce((sum, s) => sum + s.residentBytes, 0);
}

// CPU time the running descendants have used, in seconds (user and system).
export async function descendantCpuSeconds(): Promise<number> {
  return (await descendants()).reduce((sum, s) => sum + s.cpuSeconds, 0);
}
