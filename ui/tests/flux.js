import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll } from "vitest";
import { areChromium, pornesteNavigatorul } from "./navigator.js";
import { spateFals } from "./spate.js";

// What the flow tests share: one browser per test file over the fake back
// end, the banner and button lookups, and the folder for screenshots
// (ZIRI_POZE when it names one, to be looked at).
// Under CI a missing Chromium fails the flows instead of skipping them.
export const sariFlux = !areChromium && process.env.CI !== "true";
export const TIMP = 60_000;

export function pregatesteFluxuri() {
  const pozePastrate = process.env.ZIRI_POZE;
  const poze = pozePastrate ?? mkdtempSync(join(tmpdir(), "ziri-poze-"));
  let nav;
  beforeAll(async () => {
    if (!sariFlux) nav = await pornesteNavigatorul();
  }, 120_000);
  afterAll(async () => {
    await nav?.opreste();
    if (!pozePastrate) rmSync(poze, { recursive: true, force: true });
  });
  return {
    deschide: (s) => nav.deschide(spateFals, s),
    poza: (nume) => join(poze, nume),
  };
}

export const banner = (pagina) => pagina.locator(".caseta-mesaj");
export async function mesaj(pagina, text) {
  await banner(pagina).filter({ hasText: text }).waitFor();
  return banner(pagina).getAttribute("data-fel");
}
export const buton = (pagina, nume) => pagina.getByRole("button", { name: nume, exact: true });

// Chromium's PDF viewer, in the document viewer's frame, takes the focus by
// itself when it lays the document out; a key meant for the page is pressed
// once the page has the focus again.
export async function tastaInVizualizator(pagina, tasta) {
  await pagina.locator("#titlu-document").click();
  await pagina.keyboard.press(tasta);
}
