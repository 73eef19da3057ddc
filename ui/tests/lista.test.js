import { describe, expect, it } from "vitest";
import { TIMP, buton, lasaSaAjunga, pregatesteFluxuri, sariFlux } from "./flux.js";
import { documentFals, principal } from "./spate.js";

// A long list draws only the rows in and near the view; what the user can
// do with the list must still reach every document of it.
const { deschide } = pregatesteFluxuri();

const N = 3000;
// Newest first as listed: d0 … d2999. Every other one a request; every
// third child a Popescu.
const documente = Array.from({ length: N }, (_, i) =>
  documentFals(`d${i}`, {
    ...(i % 2 === 1 && { tip: "CERE", tip_eticheta: "Cerere" }),
    copil: i % 3 === 0 ? `Popescu Ion ${i}` : `Rusu Ana ${i}`,
    actualizat: N - i,
  }),
);
const ultimulPopescuCerere = documente.findLast((d) => d.tip === "CERE" && d.copil.startsWith("Popescu")).id;

const randuriDesenate = (pagina) => pagina.locator("tr[data-id]").count();
const laCapat = (pagina) => pagina.locator("main").evaluate((m) => (m.scrollTop = m.scrollHeight));
const bara = (pagina) => pagina.locator("#bara-selectie span").textContent();
// The row of the focused control, and whether that control shows in the main area.
const focus = (pagina) =>
  pagina.evaluate(() => {
    const e = document.activeElement;
    const r = e.getBoundingClientRect();
    const m = document.querySelector("main").getBoundingClientRect();
    return { id: e.closest("tr")?.dataset.id, fel: e.tagName, vazut: r.top >= m.top && r.bottom <= m.bottom };
  });

describe.skipIf(sariFlux)(`a list of ${N} documents`, () => {
  it("the last document is reached by scrolling, ticked and opened; the viewer runs over the whole list", async () => {
    const { pagina, inchide, probleme } = await deschide(principal({ documente, pdf: "" }));
    await pagina.locator("tr[data-id=d0]").waitFor();
    expect(await randuriDesenate(pagina)).toBeLessThan(60);
    await laCapat(pagina);
    const ultimul = pagina.locator(`tr[data-id=d${N - 1}]`);
    await ultimul.waitFor();
    // Drawn where the scrolled view shows it, the list ending with it.
    expect(
      await ultimul.evaluate((r) => {
        const m = document.querySelector("main").getBoundingClientRect();
        const b = r.getBoundingClientRect();
        return b.top >= m.top && b.bottom <= m.bottom && r.nextElementSibling === null;
      }),
    ).toBe(true);
    expect(await randuriDesenate(pagina)).toBeLessThan(60);
    await pagina.getByLabel(`Selectează Document d${N - 1}`).check();
    expect(await bara(pagina)).toBe("1 document selectat");
    await ultimul.getByRole("button", { name: "Vezi" }).click();
    expect(await pagina.locator("#contor-documente").textContent()).toBe(`${N} / ${N}`);
    await pagina.keyboard.press("ArrowLeft");
    await expect.poll(() => pagina.locator("#titlu-document").textContent()).toBe(`Document d${N - 2}`);
    await pagina.keyboard.press("Escape");
    await pagina.locator("#vizualizator").waitFor({ state: "detached" });

    // Narrowed, the viewer counts the narrowed list from its first row on.
    await pagina.locator("#cautare").fill("popescu");
    await pagina.locator("main").evaluate((m) => (m.scrollTop = 0));
    await pagina.locator("tr[data-id=d3]").getByRole("button", { name: "Vezi" }).click();
    expect(await pagina.locator("#contor-documente").textContent()).toBe(`2 / ${N / 3}`);
    await buton(pagina, "Închide").click();
    expect(probleme).toEqual([]);
    await inchide();
  }, TIMP);

  it("Tab walks the rows in order past the drawn ones and back; the focused row stays drawn", async () => {
    const { pagina, inchide } = await deschide(principal({ documente }));
    await pagina.getByLabel("Selectează Document d0").focus();
    // Well past the rows drawn at first.
    for (let i = 0; i < 80; i += 1) {
      const pe = await focus(pagina);
      expect(pe, `rândul ${i}`).toEqual({ id: `d${i}`, fel: "INPUT", vazut: true });
      await pagina.keyboard.press("Tab");
      expect((await focus(pagina)).fel, `rândul ${i}`).toBe("BUTTON");
      await pagina.keyboard.press("Tab");
      // The list draws the rows the scroll brought into view on the next
      // frame, as a user's next key would find them.
      await lasaSaAjunga(pagina);
    }
    await pagina.keyboard.press("Shift+Tab");
    expect(await focus(pagina)).toEqual({ id: "d79", fel: "BUTTON", vazut: true });
    await pagina.keyboard.press("Shift+Tab");
    await pagina.keyboard.press("Shift+Tab");
    expect(await focus(pagina)).toEqual({ id: "d78", fel: "BUTTON", vazut: true });
    await pagina.keyboard.press("Shift+Tab");
    await pagina.keyboard.press("Space");
    expect(await bara(pagina)).toBe("1 document selectat");

    // Scrolled far away, the focused row is kept and Tab goes on from it.
    await laCapat(pagina);
    await pagina.locator(`tr[data-id=d${N - 1}]`).waitFor();
    expect((await focus(pagina)).id).toBe("d78");
    await pagina.keyboard.press("Tab");
    expect(await focus(pagina)).toEqual({ id: "d78", fel: "BUTTON", vazut: true });
    await inchide();
  }, TIMP);

  it("Tab from a row that ends exactly at the view's lower edge goes on to the row below it", async () => {
    const { pagina, inchide } = await deschide(principal({ documente }));
    await pagina.locator("tr[data-id=d0]").waitFor();
    // The first row not wholly in view, scrolled up to end exactly there.
    const id = await pagina.locator("main").evaluate((m) => {
      const jos = m.getBoundingClientRect().bottom;
      const rand = [...m.querySelectorAll("tr[data-id]")].find((r) => r.getBoundingClientRect().bottom > jos);
      m.scrollTop += rand.getBoundingClientRect().bottom - jos;
      return rand.dataset.id;
    });
    await lasaSaAjunga(pagina);
    const rand = pagina.locator(`tr[data-id=${id}]`);
    const fata = await rand.evaluate((r) => r.getBoundingClientRect().bottom - r.closest("main").getBoundingClientRect().bottom);
    // Within the half pixel the scroll rounds to.
    expect(Math.abs(fata)).toBeLessThan(1);
    await rand.getByRole("button", { name: "Vezi" }).focus();
    await pagina.keyboard.press("Tab");
    expect(await focus(pagina)).toEqual({ id: `d${Number(id.slice(1)) + 1}`, fel: "INPUT", vazut: true });
    await inchide();
  }, TIMP);

  it("select all, the type chips and the search act on the whole list", async () => {
    const { pagina, inchide } = await deschide(principal({ documente, drivere: [] }));
    const tot = pagina.getByLabel("Selectează tot");
    await tot.check();
    expect(await bara(pagina)).toBe(`${N} documente selectate`);
    await pagina.getByRole("button", { name: `Cerere (${N / 2})` }).click();
    // Every request is ticked, so the header box is; unticking it empties all.
    expect(await tot.isChecked()).toBe(true);
    await tot.uncheck();
    expect(await pagina.locator("#bara-selectie").count()).toBe(0);
    await pagina.locator("#cautare").fill("POPESCU");
    await tot.check();
    expect(await bara(pagina)).toBe(`${N / 6} documente selectate`);
    await laCapat(pagina);
    const ultimul = pagina.locator(`tr[data-id=${ultimulPopescuCerere}]`);
    await ultimul.waitFor();
    expect(await ultimul.evaluate((r) => r.nextElementSibling === null)).toBe(true);
    expect(await ultimul.getByRole("checkbox").isChecked()).toBe(true);
    // All of them go to the signing, not only those drawn.
    await buton(pagina, "Semnează selecția").click();
    await pagina.getByText(`${N / 6} documente așteaptă semnarea. Alegeți certificatul și continuăm.`).waitFor();
    await inchide();
  }, TIMP);
});
