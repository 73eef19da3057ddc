import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";
import { relative } from "node:path";
import { BaseSequencer } from "vitest/node";

// The browser files, the costliest first: each worker takes the next one
// when it is done, and the short ones fill in at the end instead of one
// long file running alone on a core while the other waits.
const TESTE_NAVIGATOR = [
  "tests/fluxuri.test.js",
  "tests/forme.test.js",
  "tests/reguli.test.js",
  "tests/lista.test.js",
  "tests/asezare.test.js",
  "tests/pagina.test.js",
];

// Without it the order follows the durations of an earlier run when there
// is one, else the files' sizes, which put the costly form cases last.
class DupaCost extends BaseSequencer {
  async sort(fisiere) {
    const loc = (f) => TESTE_NAVIGATOR.indexOf(relative(f.project.config.root, f.moduleId));
    const sortate = await super.sort(fisiere);
    const aleNavigatorului = sortate.filter((f) => loc(f) >= 0).sort((a, b) => loc(a) - loc(b));
    // In their places among the others': the projects keep their order.
    return sortate.map((f) => (loc(f) >= 0 ? aleNavigatorului.shift() : f));
  }
}

export default defineConfig({
  plugins: [react()],
  publicDir: false,
  clearScreen: false,
  server: { port: 1420, strictPort: true },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    assetsDir: "assets",
    sourcemap: false,
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    reportCompressedSize: false,
    rolldownOptions: {
      output: {
        codeSplitting: false,
      },
    },
  },
  test: {
    environment: "node",
    // The browser flows and the page builds share the machine with the
    // rest of the suite; the defaults (5 s a test, 10 s a hook) are too
    // tight on two loaded cores.
    testTimeout: 60000,
    hookTimeout: 120000,
    // What the page changes after an answer or a key is polled for; on two
    // loaded cores a second is not always enough.
    expect: { poll: { timeout: 15000 } },
    // The browser files mostly wait (for the poll, a held answer, Chromium's
    // frames): on two cores they overlap rather than run one after another.
    maxWorkers: 3,
    sequence: { sequencer: DupaCost },
    // The tests in Chromium run over one build of the page, made once for
    // all their files (tests/pagina-construita.js).
    projects: [
      { extends: true, test: { name: "unitate", include: ["tests/**/*.test.{js,jsx}"], exclude: TESTE_NAVIGATOR } },
      {
        extends: true,
        // The browser files share nothing through their modules, so a worker
        // takes them one after another without loading its modules again.
        test: { name: "navigator", include: TESTE_NAVIGATOR, globalSetup: ["tests/pagina-construita.js"], isolate: false },
      },
    ],
  },
});
