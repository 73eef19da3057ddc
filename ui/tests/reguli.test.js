import { describe, expect, it } from "vitest";
import { TIMP, banner, buton, mesaj, pregatesteFluxuri, sariFlux, tastaInVizualizator } from "./flux.js";
import { documentFals, principal } from "./spate.js";

// The rules of the flows that a quick look at a screen does not show: which
// document comes next, which answer may change the screen, what a failure
// leaves in place. Each test here fails when its rule is taken out.
const { deschide, poza } = pregatesteFluxuri();

const PDF = Buffer.from("%PDF-1.4\n%%EOF\n").toString("base64");
const DRIVERE = [{ furnizor: "DigiSign", cale: "/digi.so", tokenuri: [{ slot: 1, eticheta: "Tok", fabricant: "F", serie: "1" }], eroare: null }];
const CERTIFICATE = [
  { id: "07", titular: "Elena Popescu", emitent: "CA", valabil_de_la: "01.01.2025", valabil_pana_la: "01.01.2027", expirat: false, der: [] },
];
const semnare = (extra) => principal({ pdf: PDF, drivere: DRIVERE, certificate: CERTIFICATE, pinToken: "0000", ...extra });

// Three documents, newest first as the store lists them.
const trei = (campuri = {}) =>
  ["a", "b", "c"].map((id, i) => documentFals(id, { copil: `Copil ${id}`, actualizat: 30 - 10 * i, ...campuri }));

const ids = (pagina) => pagina.locator("tbody tr").evaluateAll((r) => r.map((e) => e.dataset.id));
const titlu = (pagina) => pagina.locator("#titlu-document").textContent();
const contor = (pagina) => pagina.locator("#contor-documente").textContent();
const listari = async (apeluri) => (await apeluri("lista_documente")).length;
// Lets answers already released reach the page before it is looked at.
const lasaSaAjunga = (pagina) => pagina.evaluate(() => new Promise((gata) => setTimeout(gata, 300)));
const elibereaza = (pagina, i) => pagina.evaluate((n) => window.__s.tinute[n].elibereaza(), i);
const tinute = (pagina, n) => pagina.waitForFunction((k) => (window.__s.tinute ?? []).length === k, n);

// Token dialog, PIN, the one certificate: the confirmation opens.
async function alegeCertificatul(pagina) {
  await pagina.locator("#pintoken-modal").fill("0000");
  await pagina.keyboard.press("Enter");
  await pagina.locator("#confirmare-semnare").waitFor();
}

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
    expect(await titlu(pagina)).toBe("Document b");
    await pagina.locator("#pintoken").fill("0000");
    await pagina.screenshot({ path: poza("semneaza-acum.png") });
    await pagina.keyboard.press("Enter");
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

  describe("a form whose command runs sends once", () => {
    const TEANC = {
      pagini: 2,
      bucati: [{ tip: "CERE", id: "A".repeat(24), eticheta: "Cerere", pagini: [1, 2], total_asteptat: 2, complet: true }],
      nerepartizate: [],
    };
    // Each form: the state it opens in, how to reach and fill it, the
    // command, and the control that sends it (Enter goes in the last field
    // filled, or on the focused button when the form has no field).
    const forme = [
      { forma: "first PIN", stare: { are_pin: false, descuiat: false }, cmd: "seteaza_pin", trimite: "Setează PIN-ul",
        umple: { "#pin": "1234", "#confirmare": "1234" } },
      { forma: "unlock", stare: { descuiat: false }, cmd: "descuie", trimite: "Descuie", umple: { "#pin": "1234" } },
      { forma: "log-in", stare: { autentificat: false }, cmd: "autentifica", trimite: "Intră în cont",
        umple: { "#email": "a@b.ro", "#parola": "p" } },
      { forma: "two-step code", stare: { autentificat: false, doiPasi: true, cod: "123456" }, cmd: "verifica_cod",
        trimite: "Confirmă codul",
        ajunge: async (p) => {
          await p.locator("#parola").fill("p");
          await p.keyboard.press("Enter");
          await p.locator("#cod").waitFor();
        },
        umple: { "#cod": "123456" } },
      { forma: "minutes", tab: "Setări", cmd: "schimba_inactivitatea", trimite: "Salvează", umple: { "#minute": "30" } },
      { forma: "PIN change", tab: "Setări", cmd: "schimba_pinul", trimite: "Schimbă PIN-ul",
        umple: { "#pv": "1234", "#pn": "5678", "#pn2": "5678" } },
      { forma: "log-out", tab: "Setări", cmd: "deconecteaza", trimite: "Deconectează-mă și șterge datele locale", umple: {} },
      { forma: "token PIN", tab: "Token", cmd: "certificate_token", trimite: "Citește certificatele",
        ajunge: (p) => buton(p, "Alege tokenul și certificatul").click(),
        umple: { "#pintoken-modal": "0000" } },
      { forma: "sign", cmd: "semneaza_documente", trimite: "Semnează",
        ajunge: async (p) => {
          await p.getByLabel("Selectează Document a").check();
          await buton(p, "Semnează selecția").click();
          await alegeCertificatul(p);
        },
        umple: { "#pintoken": "0000" } },
      { forma: "send a stack", tab: "Teanc scanat", cmd: "trimite_teanc", trimite: "Trimite 1 document",
        stare: { dosar: "/scan", fisiere: [{ cale: "/scan/t.pdf", nume: "t.pdf", dimensiune: 10 }], teanc: TEANC,
          trimitere: { trimise: 1, esuate: 0, mesaje: [], mutat_in: null } },
        ajunge: (p) => p.locator("button.fisier").click(),
        umple: {} },
    ];
    // Two clicks in one task reach the handler before any render has
    // disabled the button: only the form's own guard holds the second.
    const FELURI = ["double click", "Enter twice", "two clicks in one task"];
    const cazuri = forme.flatMap((f) => FELURI.map((fel) => ({ ...f, fel })));

    it.each(cazuri)("$forma, $fel: one call, and the button busy while it runs", async (caz) => {
      const { pagina, inchide, apeluri } = await deschide(
        semnare({ documente: trei(), rezultatSemnare: { semnate: 1, esuate: 0, mesaje: [] }, ...caz.stare }),
      );
      if (caz.tab) await buton(pagina, caz.tab).click();
      await caz.ajunge?.(pagina);
      const campuri = Object.entries(caz.umple);
      for (const [camp, text] of campuri) await pagina.locator(camp).fill(text);
      await pagina.evaluate((c) => (window.__s.tine = [c]), caz.cmd);
      const trimite = buton(pagina, caz.trimite);
      if (caz.fel === "double click") {
        await trimite.dblclick();
      } else if (caz.fel === "two clicks in one task") {
        await trimite.evaluate((b) => {
          b.click();
          b.click();
        });
      } else {
        if (campuri.length === 0) await trimite.focus();
        await Promise.all([pagina.keyboard.press("Enter"), pagina.keyboard.press("Enter")]);
      }
      // Both clicks or keys have been handled when the runner gets them back.
      await tinute(pagina, 1);
      expect(await apeluri(caz.cmd)).toHaveLength(1);
      // The sign button goes with its dialog, and the overlay shows the run;
      // the log-out's answer has locked the data, which the poll may show first.
      if (caz.cmd === "semneaza_documente") await pagina.locator("#se-semneaza").waitFor();
      else if (caz.cmd !== "deconecteaza") await pagina.locator("button[aria-busy=true]:disabled").waitFor();
      await elibereaza(pagina, 0);
      await pagina.waitForFunction(() => !document.querySelector("button[aria-busy=true], #se-semneaza"));
      expect(await apeluri(caz.cmd)).toHaveLength(1);
      await inchide();
    }, TIMP);
  });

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
