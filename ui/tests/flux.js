import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll } from "vitest";
import { areChromium, pornesteNavigatorul } from "./navigator.js";
import { documentFals, principal, spateFals } from "./spate.js";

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

const PDF = Buffer.from("%PDF-1.4\n%%EOF\n").toString("base64");
const DRIVERE = [{ furnizor: "DigiSign", cale: "/digi.so", tokenuri: [{ slot: 1, eticheta: "Tok", fabricant: "F", serie: "1" }], eroare: null }];
const CERTIFICATE = [
  { id: "07", titular: "Elena Popescu", emitent: "CA", valabil_de_la: "01.01.2025", valabil_pana_la: "01.01.2027", expirat: false, der: [] },
];
// The main screen with a PDF to show and a token with one certificate.
export const semnare = (extra) => principal({ pdf: PDF, drivere: DRIVERE, certificate: CERTIFICATE, pinToken: "0000", ...extra });

// Three documents, newest first as the store lists them.
export const trei = (campuri = {}) =>
  ["a", "b", "c"].map((id, i) => documentFals(id, { copil: `Copil ${id}`, actualizat: 30 - 10 * i, ...campuri }));

// Answers held by the fake back end (its `s.tine`): how many wait, and
// letting the i-th of them go.
export const elibereaza = (pagina, i) => pagina.evaluate((n) => window.__s.tinute[n].elibereaza(), i);
export const tinute = (pagina, n) => pagina.waitForFunction((k) => (window.__s.tinute ?? []).length === k, n);

// Token dialog, PIN, the one certificate: the confirmation opens.
// The key is pressed in the field: over the viewer, its PDF may have taken
// the focus for a moment.
export async function alegeCertificatul(pagina) {
  await pagina.locator("#pintoken-modal").fill("0000");
  await pagina.locator("#pintoken-modal").press("Enter");
  await pagina.locator("#confirmare-semnare").waitFor();
}

// Lets what the page was given (a key, a click, an answer let go) run to
// its end before a check that nothing came of it: the answers of the fake
// back end settle in microtasks, React renders what they set in a task of
// its own, and two frames and a task later that has happened.
export const lasaSaAjunga = (pagina) =>
  pagina.evaluate(
    () => new Promise((gata) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(gata)))),
  );
