import { describe, expect, it } from "vitest";
import { TIMP, buton, pregatesteFluxuri, sariFlux } from "./flux.js";
import { documentFals, principal } from "./spate.js";

// The main screen at the smallest window and two common ones, with the
// longest names a county centre's staff have and 500 documents.
const { deschide, poza } = pregatesteFluxuri();

const CONT_LUNG = {
  id: "u9",
  nume: "Ana-Maria Vlăduțescu-Țărnăuceanu",
  email: "ana-maria.vladutescu@cjrae-iasi.ro",
  rol: "profesor logoped",
  institutie: "Centrul Județean de Resurse și Asistență Educațională Iași",
};
const TIPURI = [
  ["DSR", "Decizie de schimbare a regimului"],
  ["PSI", "Plan de servicii individualizat"],
  ["EVAL", "Evaluare"],
];
const STARI = ["de_semnat", "acceptat", "semnat_local", "trimis", "eroare"];
const documente = Array.from({ length: 500 }, (_, i) =>
  documentFals(`d${i}`, {
    tip: TIPURI[i % 3][0],
    tip_eticheta: TIPURI[i % 3][1],
    titlu: `Raport de evaluare complexă și orientare școlară ${i}`,
    copil: `Vlăduțescu-Țărnăuceanu Ana-Maria-Cătălina ${i}`,
    scoala: "Școala Gimnazială „Ion Creangă” nr. 12 din municipiul Iași",
    numar: String(10000 + i),
    data: "03.02.2026",
    marime: 1572864,
    stare: STARI[i % 5],
    mesaj_eroare: i % 5 === 4 ? "Serverul a refuzat documentul: semnătura nu se potrivește" : null,
    actualizat: 500 - i,
  }),
);

// Controls drawn on the screen, with their boxes; inside the scrolling main
// area, only what of them shows through it.
const controale = (pagina) =>
  pagina.evaluate(() => {
    const main = document.querySelector("main");
    const m = main.getBoundingClientRect();
    return [...document.querySelectorAll("button, input, select, a[href]")]
      .map((e) => {
        const r = e.getBoundingClientRect();
        const nume = e.getAttribute("aria-label") || e.textContent.trim() || e.id || e.tagName;
        const sus = main.contains(e) ? Math.max(r.top, m.top) : r.top;
        const jos = main.contains(e) ? Math.min(r.bottom, m.bottom) : r.bottom;
        return { nume, stanga: r.left, dreapta: r.right, sus, jos };
      })
      .filter((c) => c.dreapta > c.stanga && c.jos > c.sus);
  });

const seSuprapun = (a, b) =>
  Math.min(a.dreapta, b.dreapta) - Math.max(a.stanga, b.stanga) > 0.5 && Math.min(a.jos, b.jos) - Math.max(a.sus, b.sus) > 0.5;

// What must hold on any screen: nothing beyond the window's width or above
// it, the page itself never scrolls (only its main area), no two controls
// over each other, and no button or pill broken over two lines.
async function verificaEcranul(pagina, latime, inaltime, unde) {
  const lista = await controale(pagina);
  for (const c of lista) {
    expect(c.stanga, `${unde}: ${c.nume}`).toBeGreaterThanOrEqual(0);
    expect(c.dreapta, `${unde}: ${c.nume}`).toBeLessThanOrEqual(latime);
    expect(c.sus, `${unde}: ${c.nume}`).toBeGreaterThanOrEqual(0);
  }
  const suprapuse = [];
  for (let i = 0; i < lista.length; i += 1)
    for (let j = i + 1; j < lista.length; j += 1)
      if (seSuprapun(lista[i], lista[j])) suprapuse.push(`${lista[i].nume} / ${lista[j].nume}`);
  expect(suprapuse, unde).toEqual([]);
  const pagini = await pagina.evaluate(() => {
    const main = document.querySelector("main");
    return {
      latime: document.documentElement.scrollWidth,
      inaltime: document.documentElement.scrollHeight,
      mainLarg: main.scrollWidth - main.clientWidth,
    };
  });
  expect(pagini, unde).toEqual({ latime, inaltime, mainLarg: 0 });
  // A button is one line high (its min-h-10); a pill or badge one line of small text.
  const rupte = await pagina.evaluate(() =>
    [...document.querySelectorAll("[class*=buton], .insigna, .pastila, #numaratoare")]
      .filter((e) => {
        const h = e.getBoundingClientRect().height;
        const linie = parseFloat(getComputedStyle(e).lineHeight);
        const pad = parseFloat(getComputedStyle(e).paddingTop) + parseFloat(getComputedStyle(e).paddingBottom);
        return h > 0 && (e.getClientRects().length > 1 || h > Math.max(40, linie + pad + 2) + 0.5);
      })
      .map((e) => e.textContent.trim()),
  );
  expect(rupte, unde).toEqual([]);
}

describe.skipIf(sariFlux)("layout at every window size", () => {
  it.each([
    [980, 640],
    [1280, 860],
    [1920, 1080],
  ])("%i × %i: the header is one line, every control in view and apart", async (latime, inaltime) => {
    const { pagina, inchide, probleme } = await deschide(principal({ cont: CONT_LUNG, documente }));
    await pagina.setViewportSize({ width: latime, height: inaltime });
    await pagina.locator("#filtru-stare").selectOption("toate");
    await pagina.locator("tr[data-id=d4]").waitFor();
    const unde = `${latime}×${inaltime}`;

    const antet = await pagina.evaluate(() => {
      const h = document.querySelector("header");
      const lat = (e) => ({ vazut: e.clientWidth, tot: e.scrollWidth, titlu: e.title, text: e.textContent });
      const [nume, institutie] = h.querySelectorAll("#cont-antet > div");
      return {
        inaltime: h.getBoundingClientRect().height,
        buton: h.querySelector("button").getBoundingClientRect().height,
        nume: lat(nume),
        institutie: lat(institutie),
        intregi: [...h.querySelectorAll("nav button, #numaratoare, header > div > button")].map((e) => ({
          text: e.textContent.trim(),
          taiat: e.scrollWidth > e.clientWidth,
          dreapta: e.getBoundingClientRect().right,
        })),
      };
    });
    // py-3 around a 40 px button and the bottom border.
    expect(antet.inaltime, unde).toBeLessThanOrEqual(antet.buton + 24 + 1 + 0.5);
    expect(antet.nume.text).toBe(CONT_LUNG.nume);
    expect(antet.nume.titlu).toBe(CONT_LUNG.nume);
    expect(antet.institutie.text).toBe(CONT_LUNG.institutie);
    expect(antet.institutie.titlu).toBe(CONT_LUNG.institutie);
    if (latime === 980) expect(antet.institutie.tot, unde).toBeGreaterThan(antet.institutie.vazut);
    expect(antet.intregi.map((e) => e.text)).toEqual([
      "Documente",
      "Teanc scanat",
      "Token",
      "Setări",
      "se blochează în 5:00",
      "Blochează",
    ]);
    for (const e of antet.intregi) {
      expect(e.taiat, `${unde}: ${e.text}`).toBe(false);
      expect(e.dreapta, `${unde}: ${e.text}`).toBeLessThanOrEqual(latime);
    }
    await verificaEcranul(pagina, latime, inaltime, `${unde} documente`);
    await pagina.screenshot({ path: poza(`documente-${latime}x${inaltime}.png`) });

    // The list's last rows, scrolled to.
    await pagina.locator("main").evaluate((m) => (m.scrollTop = m.scrollHeight));
    await pagina.locator("tr[data-id=d499]").waitFor();
    await verificaEcranul(pagina, latime, inaltime, `${unde} documente, la capăt`);

    for (const sectiune of ["Teanc scanat", "Token", "Setări"]) {
      await buton(pagina, sectiune).click();
      await pagina.locator(`header button[aria-current=page]`).filter({ hasText: sectiune }).waitFor();
      await verificaEcranul(pagina, latime, inaltime, `${unde} ${sectiune}`);
    }
    expect(probleme).toEqual([]);
    await inchide();
  }, TIMP);
});
