// What the window benchmarks share: the program's processes by pid, their
// memory figures, and the way from a fresh start to a logged-in session.
import { intraInCont } from "../../tests/e2e/mediu.mjs";
import { subarbore } from "../proc.mjs";

export { kib } from "../proc.mjs";

const PIN = "4821";

// The program (the driver's child) and the web processes under it, by pid.
export function procese(driver) {
  const sub = subarbore(driver);
  const programul = [...sub].find(([, t]) => t.ppid === driver)?.[0];
  const web = [...subarbore(programul, sub)].filter(([, t]) => t.nume.startsWith("WebKitWeb"));
  return { programul, web: web.map(([p]) => p) };
}

// First start: the PIN set, then the log-in with its two-step code.
export async function inCont(m) {
  const s = m.sesiune;
  await s.scrie(await s.gaseste("#pin", { ms: 60_000 }), PIN);
  await s.scrie(await s.gaseste("#confirmare"), PIN);
  await s.clic(await s.buton("Setează PIN-ul"));
  await s.gaseste("#email", { ms: 30_000 });
  await intraInCont(m);
}
