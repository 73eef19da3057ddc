import { execFile, execFileSync } from "node:child_process";
import { readdirSync, statSync } from "node:fs";
import { join, relative } from "node:path";
import { fileURLToPath } from "node:url";

export const radacina = fileURLToPath(new URL("..", import.meta.url));

// A separate process, as `npm run build` runs it: inside the test runner
// NODE_ENV is "test", which would build React's development bundle.
// Each build has its own folder, so it skips Vite's per-project lock: the
// lock would make these builds fail one another, or a concurrent
// `npm run build` of the program.
export function construieste(dosar) {
  try {
    execFileSync(process.execPath, argumente(dosar), { cwd: radacina, env: mediu(), stdio: "pipe" });
  } catch (e) {
    throw new Error(`vite build failed:\n${e.stdout}${e.stderr}`, { cause: e });
  }
  return fisiere(dosar);
}

// The same build without holding the caller up.
export function construiesteInFundal(dosar) {
  return new Promise((gata, refuz) => {
    execFile(process.execPath, argumente(dosar), { cwd: radacina, env: mediu() }, (e, stdout, stderr) => {
      if (e) refuz(new Error(`vite build failed:\n${stdout}${stderr}`, { cause: e }));
      else gata(fisiere(dosar));
    });
  });
}

const mediu = () =>
  Object.fromEntries(Object.entries(process.env).filter(([k]) => k !== "NODE_ENV" && !k.startsWith("VITEST")));
const argumente = (dosar) => [
  join(radacina, "node_modules", "vite", "bin", "vite.js"),
  "build",
  "--outDir",
  dosar,
  "--emptyOutDir",
  "--logLevel",
  "error",
  "--bypass-lock",
];

// Paths relative to `dosar`, "/" between folders, sorted.
export function fisiere(dosar) {
  const toate = [];
  const umbla = (d) => {
    for (const n of readdirSync(d)) {
      const cale = join(d, n);
      if (statSync(cale).isDirectory()) umbla(cale);
      else toate.push(relative(dosar, cale).split("\\").join("/"));
    }
  };
  umbla(dosar);
  return toate.sort();
}
