import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";

const TESTE_NAVIGATOR = [
  "tests/fluxuri.test.js",
  "tests/pagina.test.js",
  "tests/reguli.test.js",
  "tests/forme.test.js",
  "tests/asezare.test.js",
  "tests/lista.test.js",
];

// The executable embeds exactly three files (page, one script, one
// stylesheet) under fixed keys, so the build must not split code, copy
// public files, inline anything into the page or emit source maps.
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
