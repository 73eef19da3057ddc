import { describe, expect, it } from "vitest";
import { TIMP, alegeCertificatul, banner, buton, elibereaza, lasaSaAjunga, mesaj, pregatesteFluxuri, sariFlux, semnare, tastaInVizualizator, tinute, trei } from "./flux.js";
import { documentFals, principal } from "./spate.js";

// The rules of the flows that a quick look at a screen does not show: which
// document comes next, which answer may change the screen, what a failure
// leaves in place. Each test here fails when its rule is taken out.
const { deschide, poza } = pregatesteFluxuri();

const ids = (pagina) => pagina.locator("tbody tr").evaluateAll((r) => r.map((e) => e.dataset.id));
const titlu = (pagina) => pagina.locator("#titlu-document").textContent();
const contor = (pagina) => pagina.locator("#contor-documente").textContent();
const listari = async (apeluri) => (await apeluri("lista_documente")).length;

describe.skipIf(sariFlux)("flow rules", () => {
  it("accept and go on follows the documents by id, also when the list re-sorts", async () => {
    // After the accept the viewer shows the document that followed the
    // accepted one, wherever the reload put it, and ← the one before that.
    // Under "De citit" the accepted one leaves the list; under "Toate" it
    // goes to the top as the newest.
    const cazuri = [
      { filtru: "de_semnat", deschis: "a", inainte: "1 / 3", urmat: "b", lista: ["b", "c"], contor: "1 / 2", inapoi: "Document b" },
      { filtru: "de_semnat", deschis: "b", inainte: "2 / 3", urmat: "c", lista: ["a", "c"], contor: "2 / 2", inapoi: "Document a" },
      { filtru: "toate", deschis: "b", inainte: "2 / 3", urmat: "c", lista: ["b", "a", "c"], contor: "3 / 3", inapoi: "Document a" },
    ];
    for (const caz of cazuri) {
      const { pagina, inchide, probleme } = await deschide(semnare({ documente: trei() }));
      await pagina.locator("tr[data-id=a]").waitFor();
      if (caz.filtru !== "de_semnat") {
        await pagina.locator("#filtru-stare").selectOption(caz.filtru);
        await pagina.waitForFunction(() => window.__apeluri.filter(([c]) => c === "lista_documente").length === 2);
      }
      await pagina.locator(`tr[data-id=${caz.deschis}]`).getByRole("button", { name: "Vezi" }).click();
      expect(await contor(pagina), caz.filtru).toBe(caz.inainte);
      await buton(pagina, "Acceptă și treci mai departe").click();
      await pagina.locator(`#vizualizator iframe[title='Document ${caz.urmat}']`).waitFor();
      expect(await contor(pagina), caz.filtru).toBe(caz.contor);
      expect(await ids(pagina), caz.filtru).toEqual(caz.lista);
      await tastaInVizualizator(pagina, "ArrowLeft");
      await expect.poll(() => titlu(pagina), { message: caz.filtru }).toBe(caz.inapoi);
      expect(probleme).toEqual([]);
      await inchide();
    }
  }, TIMP);

  it("the viewer closes when its list empties and does not come back by itself", async () => {
    const documente = [documentFals("x", { stare: "acceptat" })];
    const { pagina, inchide } = await deschide(semnare({ documente }));
    await pagina.locator("#filtru-stare").selectOption("acceptat");
    await pagina.locator("tr[data-id=x]").getByRole("button", { name: "Vezi" }).click();
    await buton(pagina, "Retrage acceptul").click();
    await pagina.locator("#vizualizator").waitFor({ state: "detached" });
    await pagina.locator("#gol").waitFor();
    await pagina.locator("#filtru-stare").selectOption("de_semnat");
    await pagina.locator("tr[data-id=x]").waitFor();
    await lasaSaAjunga(pagina);
    expect(await pagina.locator("#vizualizator").count()).toBe(0);
    await inchide();
  }, TIMP);

  it("sign now from the viewer: the document is named, stays shown during the run, and the result is shown over the viewer", async () => {
    const rezultatSemnare = { semnate: 1, esuate: 0, mesaje: [] };
    const { pagina, inchide, apeluri, probleme } = await deschide(
      semnare({ documente: trei(), amanaSemnarea: true, rezultatSemnare, noi: 0 }),
    );
    // The banner of a sync before the reading is shown in the viewer, until the signing starts.
    await buton(pagina, "Sincronizează").click();
    await mesaj(pagina, "Nu au apărut documente noi.");
    await pagina.locator("tr[data-id=b]").getByRole("button", { name: "Vezi" }).click();
    const inVizualizator = pagina.locator("#vizualizator .caseta-mesaj");
    await inVizualizator.filter({ hasText: "Nu au apărut documente noi." }).waitFor();
    await buton(pagina, "Semnează acum").click();
    await inVizualizator.waitFor({ state: "detached" });
    await alegeCertificatul(pagina);
    expect(await pagina.locator("#documentul-semnat").textContent()).toBe("Document b · Copil b");
    // Arrows pressed outside the field move nothing behind the dialog.
    await pagina.locator("#confirmare-semnare h2").click();
    await pagina.keyboard.press("ArrowRight");
    await lasaSaAjunga(pagina);
    expect(await titlu(pagina)).toBe("Document b");
    await pagina.locator("#pintoken").fill("0000");
    await pagina.screenshot({ path: poza("semneaza-acum.png") });
    // The PDF behind the dialog may take the focus for a moment when it lays
    // itself out again (the page gives it back): the key goes to the field.
    await pagina.locator("#pintoken").press("Enter");
    await pagina.locator("#se-semneaza").waitFor();
    expect(await titlu(pagina)).toBe("Document b");
    expect((await apeluri("semneaza_documente"))[0][1].ids).toEqual(["b"]);
    await pagina.evaluate(() => window.__s.termina(window.__s.rezultatSemnare));
    const rezultat = pagina.locator("#vizualizator .caseta-mesaj");
    await rezultat.filter({ hasText: "1 document semnat și trimis." }).waitFor();
    // The signed document has left "De citit": the one after it is shown.
    await pagina.locator("#vizualizator iframe[title='Document c']").waitFor();
    const vazut = await rezultat.evaluate((e) => {
      const r = e.getBoundingClientRect();
      return document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2)?.closest(".caseta-mesaj") === e;
    });
    expect(vazut).toBe(true);
    await pagina.screenshot({ path: poza("semnat-din-vizualizator.png") });
    expect(probleme).toEqual([]);
    await inchide();
  }, TIMP);

  it("a run that fails as a whole keeps the selection and reloads nothing", async () => {
    const { pagina, inchide, apeluri } = await deschide(semnare({ documente: trei(), tokenLipsa: "Tokenul nu mai este conectat." }));
    await pagina.getByLabel("Selectează Document c").check();
    await pagina.getByLabel("Selectează Document a").check();
    await buton(pagina, "Semnează selecția").click();
    await alegeCertificatul(pagina);
    const inainte = await listari(apeluri);
    await pagina.locator("#pintoken").fill("1111");
    await pagina.keyboard.press("Enter");
    expect(await mesaj(pagina, "Tokenul nu mai este conectat.")).toBe("eroare");
    await pagina.locator("#se-semneaza").waitFor({ state: "detached" });
    await lasaSaAjunga(pagina);
    expect(await listari(apeluri)).toBe(inainte);
    expect(await pagina.locator("#bara-selectie").textContent()).toContain("2 documente selectate");
    // Trying again sends the same documents.
    await pagina.evaluate(() => (window.__s.tokenLipsa = null));
    await pagina.evaluate(() => (window.__s.rezultatSemnare = { semnate: 2, esuate: 0, mesaje: [] }));
    await buton(pagina, "Semnează selecția").click();
    await pagina.locator("#pintoken").fill("0000");
    await pagina.keyboard.press("Enter");
    expect(await mesaj(pagina, "2 documente semnate și trimise.")).toBe("succes");
    await pagina.waitForFunction((n) => window.__apeluri.filter(([c]) => c === "lista_documente").length === n + 1, inainte);
    expect((await apeluri("semneaza_documente")).map(([, a]) => a.ids)).toEqual([["c", "a"], ["c", "a"]]);
    await inchide();
  }, TIMP);

  it("documents: a late answer for an earlier filter does not replace the list", async () => {
    const documente = [...trei(), documentFals("t", { stare: "trimis" })];
    const { pagina, inchide } = await deschide(semnare({ documente }));
    await pagina.locator("tr[data-id=a]").waitFor();
    await pagina.evaluate(() => (window.__s.tine = ["lista_documente"]));
    await pagina.locator("#filtru-stare").selectOption("toate");
    await tinute(pagina, 1);
    await pagina.locator("#filtru-stare").selectOption("trimis");
    await tinute(pagina, 2);
    await elibereaza(pagina, 1);
    await pagina.locator("tr[data-id=t]").waitFor();
    await elibereaza(pagina, 0);
    await lasaSaAjunga(pagina);
    expect(await ids(pagina)).toEqual(["t"]);
    await inchide();
  }, TIMP);

  describe("scanned stack", () => {
    const fisiere = [
      { cale: "/scan/t1.pdf", nume: "t1.pdf", dimensiune: 10 },
      { cale: "/scan/t2.pdf", nume: "t2.pdf", dimensiune: 10 },
    ];
    const gol = { pagini: 2, bucati: [], nerepartizate: [1, 2] };
    const doua = {
      pagini: 4,
      bucati: [
        { tip: "CERE", id: "A".repeat(24), eticheta: "Cerere", pagini: [1, 2], total_asteptat: 2, complet: true },
        { tip: "EVAL", id: "B".repeat(24), eticheta: "Evaluare", pagini: [3, 4], total_asteptat: 2, complet: true },
      ],
      nerepartizate: [],
    };
    const FARA_COD = "Nu am găsit niciun cod în acest teanc.";
    const deschideTeancul = async (extra) => {
      const deschis = await deschide(principal({ dosar: "/scan", fisiere, ...extra }));
      await buton(deschis.pagina, "Teanc scanat").click();
      await deschis.pagina.locator("button.fisier").first().waitFor();
      return deschis;
    };
    const citeste = (pagina, nume) => pagina.locator("button.fisier", { hasText: nume }).click();
    const trimite = (pagina) => pagina.locator("#trimite-teanc");

    it("a new read clears the banner of the one before", async () => {
      const { pagina, inchide } = await deschideTeancul({ teanc: gol });
      await citeste(pagina, "t1.pdf");
      expect(await mesaj(pagina, FARA_COD)).toBe("info");
      await buton(pagina, "Renunță").click();
      await pagina.evaluate((t) => (window.__s.teanc = t), doua);
      await citeste(pagina, "t2.pdf");
      await pagina.locator("#rezultat-teanc").waitFor();
      expect(await trimite(pagina).textContent()).toBe("Trimite 2 documente");
      expect(await banner(pagina).count()).toBe(0);
      await pagina.screenshot({ path: poza("teanc-nou.png") });
      await inchide();
    }, TIMP);

    it("a new read ticks every piece again", async () => {
      const { pagina, inchide } = await deschideTeancul({ teanc: doua });
      await citeste(pagina, "t1.pdf");
      await pagina.locator("label.bucata").first().click();
      expect(await trimite(pagina).textContent()).toBe("Trimite 1 document");
      await buton(pagina, "Renunță").click();
      await citeste(pagina, "t2.pdf");
      await pagina.locator("#rezultat-teanc").waitFor();
      expect(await trimite(pagina).textContent()).toBe("Trimite 2 documente");
      await inchide();
    }, TIMP);

    it("the end of a send leaves the result of a read started meanwhile", async () => {
      const trimitere = { trimise: 2, esuate: 0, mesaje: [], mutat_in: null };
      const unul = { pagini: 3, bucati: [doua.bucati[0]], nerepartizate: [3] };
      const { pagina, inchide } = await deschideTeancul({ teanc: doua, trimitere, tine: ["trimite_teanc"], dialog: "/alt/t3.pdf" });
      await citeste(pagina, "t1.pdf");
      await trimite(pagina).click();
      await tinute(pagina, 1);
      await pagina.evaluate((t) => (window.__s.teanc = t), unul);
      await buton(pagina, "Alege un fișier…").click();
      const rezumat = pagina.locator("#rezumat-teanc");
      await rezumat.filter({ hasText: "3 pagini · 1 document recunoscut" }).waitFor();
      await elibereaza(pagina, 0);
      await mesaj(pagina, "2 documente trimise.");
      await lasaSaAjunga(pagina);
      expect(await rezumat.textContent()).toBe("3 pagini · 1 document recunoscut");
      await inchide();
    }, TIMP);

    it("a late answer of an earlier read leaves the newer result alone", async () => {
      const { pagina, inchide } = await deschideTeancul({ teanc: gol, tine: ["citeste_teanc"], dialog: "/alt/t3.pdf" });
      await citeste(pagina, "t1.pdf");
      await tinute(pagina, 1);
      await pagina.evaluate((t) => (window.__s.teanc = t), doua);
      await buton(pagina, "Alege un fișier…").click();
      await tinute(pagina, 2);
      await elibereaza(pagina, 1);
      await pagina.locator("#rezultat-teanc").waitFor();
      await elibereaza(pagina, 0);
      await lasaSaAjunga(pagina);
      expect(await pagina.locator("#rezumat-teanc").textContent()).toBe("4 pagini · 2 documente recunoscute");
      expect(await banner(pagina).count()).toBe(0);
      await inchide();
    }, TIMP);
  });

  it("the dialogs keep the keyboard: Tab and Shift+Tab stay inside, Escape closes, the focus goes back", async () => {
    const { pagina, inchide, apeluri, probleme } = await deschide(semnare({ documente: trei() }));
    const focusIn = (selector) => pagina.evaluate((s) => document.querySelector(s)?.contains(document.activeElement), selector);
    const treceCuTab = async (selector) => {
      for (const tasta of ["Tab", "Shift+Tab"])
        for (let i = 0; i < 6; i += 1) {
          await pagina.keyboard.press(tasta);
          expect(await focusIn(selector), `${tasta} ${i}`).toBe(true);
        }
    };
    const focusPe = (nume) => pagina.waitForFunction((n) => document.activeElement?.textContent?.trim() === n, nume);

    await buton(pagina, "Token").click();
    await buton(pagina, "Alege tokenul și certificatul").click();
    await pagina.waitForFunction(() => document.activeElement?.id === "pintoken-modal");
    await treceCuTab("#dialog-token");
    // Escape does what the cross does.
    await pagina.keyboard.press("Escape");
    await pagina.locator("#dialog-token").waitFor({ state: "detached" });
    await focusPe("Alege tokenul și certificatul");

    // The confirmation, once a certificate is chosen.
    await buton(pagina, "Documente").click();
    await pagina.getByLabel("Selectează Document a").check();
    await buton(pagina, "Semnează selecția").click();
    await alegeCertificatul(pagina);
    await pagina.waitForFunction(() => document.activeElement?.id === "pintoken");
    await pagina.locator("#pintoken").fill("0000");
    await treceCuTab("#confirmare-semnare");
    for (const [latime, inaltime] of [[980, 640], [1280, 860], [1920, 1080]]) {
      await pagina.setViewportSize({ width: latime, height: inaltime });
      const cutie = await pagina.locator("#confirmare-semnare").boundingBox();
      expect(cutie.y >= 0 && cutie.y + cutie.height <= inaltime, `${latime}x${inaltime}`).toBe(true);
      await pagina.screenshot({ path: poza(`confirmare-${latime}x${inaltime}.png`) });
    }
    // Escape there gives up the run, as "Renunț" does.
    await pagina.keyboard.press("Escape");
    await pagina.locator("#confirmare-semnare").waitFor({ state: "detached" });
    await focusPe("Semnează selecția");
    expect(await apeluri("semneaza_documente")).toEqual([]);
    expect(probleme).toEqual([]);
    await inchide();
  }, TIMP);

  it("the eighth wrong PIN wipes the data and turns to the first-start screen with its message", async () => {
    const { pagina, inchide } = await deschide(principal({ descuiat: false, documente: trei() }));
    const pin = pagina.locator("#pin");
    for (let i = 1; i <= 7; i += 1) {
      await pin.fill("9999");
      await pagina.keyboard.press("Enter");
      expect(await mesaj(pagina, `PIN greșit. Mai aveți ${8 - i} încercări.`)).toBe("eroare");
    }
    await pin.fill("9999");
    await pagina.keyboard.press("Enter");
    expect(
      await mesaj(pagina, "Prea multe PIN-uri greșite. Datele locale au fost șterse; setați din nou PIN-ul și autentificați-vă."),
    ).toBe("eroare");
    await pagina.locator("#confirmare").waitFor();
    await pagina.waitForFunction(() => document.activeElement?.id === "pin");
    await pagina.screenshot({ path: poza("pin-sters.png") });
    await inchide();
  }, TIMP);

  it("ticking a row moves no row; the controls of the toolbar share one height and the page's look", async () => {
    const { pagina, inchide } = await deschide(semnare({ documente: trei() }));
    const rand = pagina.locator("tr[data-id=b]");
    await rand.waitFor();
    const inainte = await rand.boundingBox();
    await pagina.getByLabel("Selectează Document a").check();
    await pagina.locator("#bara-selectie").waitFor();
    expect(await rand.boundingBox()).toEqual(inainte);
    await pagina.getByLabel("Selectează Document b").check();
    expect(await pagina.locator("#bara-selectie").textContent()).toContain("2 documente selectate");
    await pagina.screenshot({ path: poza("selectie.png") });

    const inaltimi = await Promise.all(
      [pagina.locator("#filtru-stare"), pagina.locator("#cautare"), buton(pagina, "Citește pe rând"), buton(pagina, "Sincronizează")].map(
        async (c) => (await c.boundingBox()).height,
      ),
    );
    expect(new Set(inaltimi).size, String(inaltimi)).toBe(1);
    // Drawn by the page, not by the toolkit.
    for (const selector of ["#filtru-stare", "tbody input[type=checkbox]"]) {
      expect(await pagina.locator(selector).first().evaluate((e) => getComputedStyle(e).appearance), selector).toBe("none");
    }
    const incape = await pagina.locator("#cautare").evaluate((e) => {
      const stil = getComputedStyle(e);
      const context = document.createElement("canvas").getContext("2d");
      context.font = stil.font;
      const loc = e.clientWidth - parseFloat(stil.paddingLeft) - parseFloat(stil.paddingRight);
      return context.measureText(e.placeholder).width <= loc;
    });
    expect(incape).toBe(true);
    await inchide();
  }, TIMP);
});
