import { mkdtempSync, renameSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { construiesteInFundal } from "./construieste.js";

// One build of the page for every file that runs it in Chromium: a build
// takes seconds of both cores, and every file used to make its own. It runs
// while the workers start and launch their browsers; they wait for the file
// `gata`, which names the built files or says why the build failed.
export default function pregateste({ provide }) {
  const temporar = mkdtempSync(join(tmpdir(), "ziri-pagina-"));
  const dist = join(temporar, "dist");
  const gata = join(temporar, "gata.json");
  const scrie = (rezultat) => {
    writeFileSync(`${gata}.tmp`, JSON.stringify(rezultat));
    renameSync(`${gata}.tmp`, gata);
  };
  const construire = construiesteInFundal(dist).then(
    (fisiere) => scrie({ fisiere }),
    (e) => scrie({ eroare: e.message }),
  );
  provide("paginaConstruita", { dist, gata });
  return async () => {
    await construire;
    rmSync(temporar, { recursive: true, force: true });
  };
}
