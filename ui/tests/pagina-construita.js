import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { construieste } from "./construieste.js";

// One build of the page for every file that runs it in Chromium: a build
// takes seconds of both cores, and every file used to make its own.
export default function pregateste({ provide }) {
  const temporar = mkdtempSync(join(tmpdir(), "ziri-pagina-"));
  const dist = join(temporar, "dist");
  provide("paginaConstruita", { dist, fisiere: construieste(dist) });
  return () => rmSync(temporar, { recursive: true, force: true });
}
