// The machine's processes as /proc shows them, for the benchmarks that
// measure processes of their own.
import { readdirSync, readFileSync } from "node:fs";

const TIC = 100; // USER_HZ on Linux

// Every process by pid: its name, its parent, and its CPU seconds so far.
export function procese() {
  const toate = new Map();
  for (const nume of readdirSync("/proc")) {
    if (!/^\d+$/.test(nume)) continue;
    try {
      const text = readFileSync(`/proc/${nume}/stat`, "utf8");
      const campuri = text.slice(text.lastIndexOf(")") + 2).split(" ");
      toate.set(Number(nume), {
        nume: text.slice(text.indexOf("(") + 1, text.lastIndexOf(")")),
        ppid: Number(campuri[1]),
        cpu: (Number(campuri[11]) + Number(campuri[12])) / TIC,
      });
    } catch {}
  }
  return toate;
}

// The processes under `radacina`, by pid, the root itself left out.
export function subarbore(radacina, toate = procese()) {
  const rezultat = new Map();
  const deVazut = [radacina];
  while (deVazut.length) {
    const p = deVazut.pop();
    for (const [pid, t] of toate)
      if (t.ppid === p && !rezultat.has(pid)) {
        rezultat.set(pid, t);
        deVazut.push(pid);
      }
  }
  return rezultat;
}

// A figure of /proc/<pid>/status, in KiB.
export const kib = (pid, camp) =>
  Number(readFileSync(`/proc/${pid}/status`, "utf8").match(new RegExp(`${camp}:\\s+(\\d+)`))[1]);
