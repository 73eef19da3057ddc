import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";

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
    include: ["tests/**/*.test.{js,jsx}"],
    environment: "node",
    // The browser flows and the page builds share the machine with the
    // rest of the suite; the defaults (5 s a test, 10 s a hook) are too
    // tight on two loaded cores.
    testTimeout: 60000,
    hookTimeout: 120000,
  },
});
