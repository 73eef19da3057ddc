// What the window benchmarks share: the program's processes by pid, their
// memory figures, and the way from a fresh start to a logged-in session.
import { readFileSync, readdirSync } from "node:fs";
import { intraInCont } from "../../tests/e2e/mediu.mjs";

const PIN = "4821";

// The program (the driver's child) and the web processes under it, by pid.
export function procese(driver) {
  const parinte = new Map();
  const nume = new Map();
  for (const p of readdirSync("/proc")) {
    if (!/^\d+$/.test(p)) continue;
    try {
      const stat = readFileSync(`/proc/${p}/stat`, "utf8");
      parinte.set(Number(p), Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]));
      nume.set(Number(p), stat.slice(stat.indexOf("(") + 1, stat.lastIndexOf(")")));
    } catch {}
  }
  const programul = [...parinte].find(([, pp]) => pp === driver)?.[0];
  const web = [...parinte].filter(([p]) => {
    for (let q = parinte.get(p); q > 1; q = parinte.get(q)) if (q === programul) return nume.get(p).startsWith("WebKitWeb");
    return false;
  });
  return { programul, web: web.map(([p]) => p) };
}

// A figure of /proc/<pid>/status, in KiB.
export const kib = (pid, camp) => Number(readFileSync(`/proc/${pid}/status`, "utf8").match(new RegExp(`${camp}:\\s+(\\d+)`))[1]);

// First start: the PIN set, then the log-in with its two-step code.
export async function inCont(m) {
  const s = m.sesiune;
  await s.scrie(await s.gaseste("#pin", { ms: 60_000 }), PIN);
  await s.scrie(await s.gaseste("#confirmare"), PIN);
  await s.clic(await s.buton("Setează PIN-ul"));
  await s.gaseste("#email", { ms: 30_000 });
  await intraInCont(m);
}
