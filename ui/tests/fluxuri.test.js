import { describe, expect, it } from "vitest";
import { TIMP, banner, buton, elibereaza, lasaSaAjunga, mesaj, pregatesteFluxuri, sariFlux, tastaInVizualizator, tinute } from "./flux.js";
import { CONT, documentFals, principal } from "./spate.js";

// The screens' flows in the built page over a fake back end.
const { deschide, poza } = pregatesteFluxuri();

describe.skipIf(sariFlux)("page flows", () => {
  it("first start: the PIN is typed twice, digits only, then the log-in screen", async () => {
    const { pagina, inchide, apeluri } = await deschide({ are_pin: false, descuiat: false });
    const pin = pagina.locator("#pin");
    await pin.waitFor();
    expect(await pin.evaluate((e) => e === document.activeElement)).toBe(true);
    await pin.pressSequentially("12a 3");
    expect(await pin.inputValue()).toBe("123");
    expect(await buton(pagina, "Setează PIN-ul").isDisabled()).toBe(true);
    await pin.pressSequentially("4");
    await pagina.locator("#confirmare").fill("1235");
    await pagina.keyboard.press("Enter");
    expect(await mesaj(pagina, "Cele două PIN-uri nu sunt la fel.")).toBe("eroare");
    expect(await apeluri()).toEqual([]);
    expect(await pin.inputValue()).toBe("1234");
    await pagina.locator("#confirmare").fill("1234");
    await buton(pagina, "Setează PIN-ul").click();
    await pagina.locator("#email").waitFor();
    expect(await apeluri()).toEqual([["seteaza_pin", { pin: "1234" }]]);
    // No stored account: the e-mail is the first empty field and has the focus.
    await pagina.waitForFunction(() => document.activeElement?.id === "email");
    await pagina.locator("#email").fill("a@b.ro");
    await pagina.locator("#parola").fill("p");
    await pagina.keyboard.press("Enter");
    await pagina.locator("header").waitFor();
    expect((await apeluri("autentifica"))[0][1]).toEqual({ server: "https://api.zulvo.ro", email: "a@b.ro", parola: "p" });
    await inchide();
  }, TIMP);

  it("unlock: a wrong PIN shows the attempts left and keeps the focus; the right one opens the main screen", async () => {
    const { pagina, inchide, probleme } = await deschide(principal({ descuiat: false }));
    const pin = pagina.locator("#pin");
    await pin.waitFor();
    expect(await pagina.locator("#confirmare").count()).toBe(0);
    await pin.fill("9999");
    await pagina.keyboard.press("Enter");
    expect(await mesaj(pagina, "PIN greșit. Mai aveți 7 încercări.")).toBe("eroare");
    await pagina.screenshot({ path: poza("pin.png") });
    expect(await pin.inputValue()).toBe("");
    await pagina.waitForFunction(() => document.activeElement?.id === "pin");
    // The forgotten-PIN page clears the message; going back keeps unlock mode.
    await buton(pagina, "Am uitat PIN-ul").click();
    await pagina.getByText("Ați uitat PIN-ul").waitFor();
    expect(await banner(pagina).count()).toBe(0);
    await buton(pagina, "Înapoi, îmi amintesc PIN-ul").click();
    await pin.waitFor();
    await pagina.waitForFunction(() => document.activeElement?.id === "pin");
    await pin.fill("1234");
    await buton(pagina, "Descuie").click();
    await pagina.locator("header").getByText("Elena Popescu").waitFor();
    expect(await pagina.locator("header").textContent()).toContain("CJRAE Cluj");
    expect(probleme).toEqual([]);
    await inchide();
  }, TIMP);

  it("a forgotten PIN wipes the data and starts over", async () => {
    const { pagina, inchide, apeluri } = await deschide(principal({ descuiat: false }));
    await buton(pagina, "Am uitat PIN-ul").click();
    await buton(pagina, "Șterg și reiau").click();
    expect(
      await mesaj(pagina, "Datele locale au fost șterse. Alegeți un PIN nou, apoi autentificați-vă cu emailul și parola."),
    ).toBe("info");
    await pagina.locator("#confirmare").waitFor();
    expect(await apeluri()).toEqual([["uita_pinul", {}]]);
    await inchide();
  }, TIMP);

  it("BLOCAT from a section leads to the PIN screen with its message", async () => {
    const { pagina, inchide } = await deschide(principal({ documente: [documentFals("a")] }));
    await pagina.locator("tr[data-id=a]").waitFor();
    await pagina.evaluate(() => (window.__s.blocheazaLa = "sincronizeaza"));
    await buton(pagina, "Sincronizează").click();
    expect(await mesaj(pagina, "Sesiunea a expirat. Introduceți PIN-ul.")).toBe("info");
    await pagina.locator("#pin").waitFor();
    expect(await pagina.locator("header").count()).toBe(0);
    await inchide();
  }, TIMP);

  it("NEAUTENTIFICAT leads to the log-in screen; the log-in passes the two-step code", async () => {
    const { pagina, inchide, apeluri } = await deschide(principal({ documente: [], doiPasi: true, cod: "123456" }));
    await pagina.locator("#gol").waitFor();
    await pagina.evaluate(() => (window.__s.autentificat = false));
    await buton(pagina, "Verifică pe server").click();
    expect(
      await mesaj(pagina, "Sesiunea pe serverul ZULVO a expirat. Autentificați-vă din nou ca să continuați."),
    ).toBe("info");
    // The stored account fills the e-mail and the password has the focus.
    expect(await pagina.locator("#email").inputValue()).toBe(CONT.email);
    await pagina.waitForFunction(() => document.activeElement?.id === "parola");
    await pagina.getByText("Introduceți parola ca să continuați de unde ați rămas.").waitFor();
    expect(await pagina.locator("#server").count()).toBe(0);
    await pagina.locator("#parola").fill("secret");
    await pagina.keyboard.press("Enter");
    expect(await mesaj(pagina, "Introduceți codul de verificare în doi pași.")).toBe("info");
    await pagina.screenshot({ path: poza("cod.png") });
    const cod = pagina.locator("#cod");
    await pagina.waitForFunction(() => document.activeElement?.id === "cod");
    await cod.pressSequentially("12ab3456789");
    expect(await cod.inputValue()).toBe("12345678");
    await buton(pagina, "Confirmă codul").click();
    expect(await mesaj(pagina, "Codul de verificare e greșit.")).toBe("eroare");
    expect(await cod.inputValue()).toBe("12345678");
    // Back to the first step keeps what was typed.
    await pagina.getByText("Înapoi la email și parolă").click();
    expect(await pagina.locator("#parola").inputValue()).toBe("secret");
    await pagina.keyboard.press("Enter");
    await cod.fill("123456");
    await pagina.keyboard.press("Enter");
    await pagina.locator("header").waitFor();
    const trimise = (await apeluri()).filter(([c]) => c === "autentifica" || c === "verifica_cod");
    expect(trimise).toEqual([
      ["autentifica", { server: "https://server.test", email: CONT.email, parola: "secret" }],
      ["verifica_cod", { server: "https://server.test", email: CONT.email, parola: "secret", cod: "12345678" }],
      ["autentifica", { server: "https://server.test", email: CONT.email, parola: "secret" }],
      ["verifica_cod", { server: "https://server.test", email: CONT.email, parola: "secret", cod: "123456" }],
    ]);
    await inchide();
  }, TIMP);

  it("ten quick clicks on the logo show the server field, which is sent", async () => {
    const { pagina, inchide, apeluri } = await deschide(principal({ autentificat: false, server: "" }));
    const logo = pagina.locator("#logo");
    await logo.waitFor();
    for (let i = 0; i < 9; i += 1) await logo.click();
    expect(await pagina.locator("#server").count()).toBe(0);
    await logo.click();
    const server = pagina.locator("#server");
    expect(await server.inputValue()).toBe("https://api.zulvo.ro");
    await server.fill("");
    await pagina.locator("#email").fill("x@y.ro");
    await pagina.locator("#parola").fill("p");
    await pagina.keyboard.press("Enter");
    // The web view's own validation holds an empty required address back.
    await lasaSaAjunga(pagina);
    expect(await apeluri("autentifica")).toEqual([]);
    await server.fill("https://alt.test");
    await pagina.keyboard.press("Enter");
    await pagina.locator("header").waitFor();
    expect((await apeluri("autentifica"))[0][1].server).toBe("https://alt.test");
    await inchide();
  }, TIMP);

  it("documents: status filter, type chips, search, selection and sync", async () => {
    const documente = [
      documentFals("a", { copil: "Ionescu Maria", scoala: "Școala Gimnazială 3", numar: "12", data: "03.02.2026", marime: 2048 }),
      documentFals("b", { tip: "CERE", tip_eticheta: "Cerere", copil: "Pop Ana", scoala: "Liceul Teoretic" }),
      documentFals("c", { copil: "Radu Dan", stare: "trimis" }),
      documentFals("d", { copil: "Ion Vlad", stare: "eroare", mesaj_eroare: "d: <i>rupt</i>" }),
    ];
    const { pagina, inchide, apeluri, probleme } = await deschide(principal({ documente, noi: 0 }));
    const randuri = pagina.locator("tbody tr");
    await pagina.locator("tr[data-id=a]").waitFor();
    expect(await apeluri("lista_documente")).toEqual([["lista_documente", { stareFiltru: "de_semnat" }]]);
    expect(await pagina.locator("tr[data-id=a] .detalii").textContent()).toBe("nr. 12 · 03.02.2026 · 2 KB");
    expect(await pagina.locator("#chipuri button").allTextContents()).toEqual(["Toate (2)", "Cerere (1)", "Evaluare (1)"]);

    await pagina.locator("#filtru-stare").selectOption("toate");
    await pagina.locator("tr[data-id=d]").waitFor();
    expect((await apeluri("lista_documente")).at(-1)).toEqual(["lista_documente", { stareFiltru: null }]);
    expect(await pagina.locator("tr[data-id=d]").textContent()).toContain("d: <i>rupt</i>");
    expect(await pagina.locator("tbody i").count()).toBe(0);

    // Select all four, then narrow the search: hidden ones stay selected.
    await pagina.getByLabel("Selectează tot").check();
    expect(await pagina.locator("#bara-selectie").textContent()).toContain("4 documente selectate");
    await pagina.locator("#cautare").fill("  ION ");
    expect(await randuri.count()).toBe(2);
    expect(await pagina.getByLabel("Selectează tot").isChecked()).toBe(true);
    // Typed without diacritics, the search still finds the school.
    await pagina.locator("#cautare").fill("scoala gimnaziala");
    expect(await randuri.count()).toBe(1);
    // A search that hides every document says so, and offers to clear it.
    await pagina.locator("#cautare").fill("zzz");
    const gol = pagina.locator("#gol");
    expect(await gol.textContent()).toContain("Niciun document nu se potrivește căutării.");
    expect(await buton(pagina, "Verifică pe server").count()).toBe(0);
    await buton(pagina, "Șterge căutarea").click();
    await pagina.locator("tr[data-id=d]").waitFor();
    expect(await pagina.locator("#cautare").inputValue()).toBe("");
    await pagina.getByRole("button", { name: "Cerere (1)" }).click();
    expect(await randuri.count()).toBe(1);
    await pagina.getByLabel("Selectează tot").uncheck();
    expect(await pagina.locator("#bara-selectie").count()).toBe(0);
    await pagina.getByRole("button", { name: "Toate (4)" }).click();
    await pagina.getByLabel("Selectează Document c").check();
    await pagina.getByLabel("Selectează Document a").check();
    expect(await pagina.locator("#bara-selectie").textContent()).toContain("2 documente selectate");

    await buton(pagina, "Sincronizează").click();
    expect(await mesaj(pagina, "Nu au apărut documente noi.")).toBe("succes");
    // The reload after the sync empties the selection.
    await pagina.locator("#bara-selectie").waitFor({ state: "detached" });
    expect(await apeluri("sincronizeaza")).toHaveLength(1);
    await pagina.screenshot({ path: poza("documente.png") });
    // A chosen type that the new list lacks falls back to all types.
    await pagina.getByRole("button", { name: "Cerere (1)" }).click();
    await pagina.locator("#filtru-stare").selectOption("trimis");
    await pagina.locator("tr[data-id=c]").waitFor();
    expect(await pagina.locator("#chipuri").count()).toBe(0);
    expect(probleme).toEqual([]);
    await inchide();
  }, TIMP);

  it("viewer: shows the PDF from its address, steps with keys, accepts and moves on", async () => {
    const pdf = Buffer.from("%PDF-1.4\n1 0 obj<</Type/Catalog>>endobj\ntrailer<</Root 1 0 R>>\n%%EOF\n").toString("base64");
    const documente = ["a", "b", "c"].map((id) => documentFals(id, { copil: `Copil ${id}` }));
    const { pagina, inchide, apeluri, probleme } = await deschide(principal({ documente, pdf }));
    await pagina.locator("tr[data-id=b]").getByRole("button", { name: "Vezi" }).click();
    const contor = pagina.locator("#contor-documente");
    expect(await contor.textContent()).toBe("2 / 3");
    const cadru = pagina.locator("#vizualizator iframe");
    await cadru.waitFor();
    expect(await cadru.getAttribute("src")).toBe("/document/b");
    expect(await cadru.getAttribute("title")).toBe("Document b");
    await tastaInVizualizator(pagina, "ArrowLeft");
    await expect.poll(() => contor.textContent()).toBe("1 / 3");
    await tastaInVizualizator(pagina, "ArrowLeft");
    await lasaSaAjunga(pagina);
    expect(await contor.textContent()).toBe("1 / 3");
    expect(await pagina.getByTitle("Documentul anterior (←)").isDisabled()).toBe(true);
    // Accepting under de_semnat: the document leaves the list and the next
    // one, as the list stood, is shown; none is skipped.
    await buton(pagina, "Acceptă și treci mai departe").click();
    await pagina.locator("#vizualizator iframe[title='Document b']").waitFor();
    expect(await contor.textContent()).toBe("1 / 2");
    expect(await pagina.getByTitle("Documentul anterior (←)").isDisabled()).toBe(true);
    await buton(pagina, "Acceptă și treci mai departe").click();
    await pagina.locator("#vizualizator iframe[title='Document c']").waitFor();
    expect(await contor.textContent()).toBe("1 / 1");
    expect(await apeluri("marcheaza_acceptat")).toEqual([
      ["marcheaza_acceptat", { id: "a", acceptat: true }],
      ["marcheaza_acceptat", { id: "b", acceptat: true }],
    ]);
    expect(await buton(pagina, "Gata").count()).toBe(1);
    // The document comes over its address alone, not the bridge.
    expect((await apeluri("aduce_document")).map(([, a]) => a.id)).toEqual(["b", "a", "b", "c"]);
    expect(await apeluri("continut_document")).toEqual([]);
    await pagina.screenshot({ path: poza("vizualizator.png") });
    await tastaInVizualizator(pagina, "Escape");
    await pagina.locator("#vizualizator").waitFor({ state: "detached" });
    expect(probleme).toEqual([]);
    await inchide();
  }, TIMP);

  it("viewer: answers for documents left behind are dropped, only the shown one's address loads", async () => {
    const pdf = Buffer.from("%PDF-1.4\n%%EOF\n").toString("base64");
    const documente = ["a", "b", "c", "d"].map((id) => documentFals(id));
    // Every document's answer is held, and let go in the order the test wants.
    const { pagina, inchide } = await deschide(principal({ documente, pdf, tine: ["aduce_document"] }));
    await buton(pagina, "Citește pe rând").click();
    await pagina.getByText("Se aduce documentul…").waitFor();
    const urmatorul = pagina.getByTitle("Documentul următor (→)");
    await urmatorul.click();
    await urmatorul.click();
    await tinute(pagina, 3);
    // a's answer before the shown one's, b's after it.
    await elibereaza(pagina, 0);
    await lasaSaAjunga(pagina);
    await elibereaza(pagina, 2);
    await pagina.locator("#vizualizator iframe[title='Document c']").waitFor();
    await elibereaza(pagina, 1);
    await lasaSaAjunga(pagina);
    const cadre = () => pagina.locator("#vizualizator iframe").evaluateAll((f) => f.map((x) => x.getAttribute("src")));
    expect(await cadre()).toEqual(["/document/c"]);
    await urmatorul.click();
    await tinute(pagina, 4);
    await elibereaza(pagina, 3);
    await pagina.locator("#vizualizator iframe[title='Document d']").waitFor();
    expect(await cadre()).toEqual(["/document/d"]);
    await buton(pagina, "Închide").click();
    await pagina.locator("#vizualizator").waitFor({ state: "detached" });
    await inchide();
  }, TIMP);

  it("viewer: a document its address cannot make ready shows the command's error, and no frame", async () => {
    const cazuri = [
      [{ refuzuri: { aduce_document: "descărcare eșuată (502 Bad Gateway)" } }, "descărcare eșuată (502 Bad Gateway)", null],
      [{ blocheazaLa: "aduce_document" }, "Sesiunea a expirat. Introduceți PIN-ul.", "#pin"],
      [{ autentificat: false }, "Sesiunea pe serverul ZULVO a expirat. Autentificați-vă din nou ca să continuați.", "#email"],
    ];
    for (const [refuz, text, ecran] of cazuri) {
      const { pagina, inchide } = await deschide(principal({ documente: [documentFals("a")], pdf: "" }));
      const vezi = pagina.locator("tr[data-id=a]").getByRole("button", { name: "Vezi" });
      await vezi.waitFor();
      await pagina.evaluate((r) => Object.assign(window.__s, r), refuz);
      await vezi.click();
      await mesaj(pagina, text);
      if (ecran) await pagina.locator(ecran).waitFor();
      else {
        await pagina.getByText("Se aduce documentul…").waitFor({ state: "detached" });
        expect(await pagina.locator("#vizualizator iframe").count()).toBe(0);
      }
      await inchide();
    }
  }, TIMP);

  it("sign now from the viewer without a certificate: the token dialog above it, closed without a run", async () => {
    const documente = ["a", "b"].map((id) => documentFals(id));
    const { pagina, inchide, apeluri } = await deschide(principal({ documente, pdf: "", drivere: [] }));
    await pagina.locator("tr[data-id=a]").getByRole("button", { name: "Vezi" }).click();
    await buton(pagina, "Semnează acum").click();
    const dialog = pagina.locator("#dialog-token");
    await dialog.getByText("Un document așteaptă semnarea. Alegeți certificatul și continuăm.").waitFor();
    expect(await dialog.locator("[role=alert]").textContent()).toContain("Nu am găsit niciun driver de token.");
    // Behind the dialog the viewer stays on the document to be signed, also when arrows are pressed.
    await pagina.keyboard.press("ArrowRight");
    await lasaSaAjunga(pagina);
    expect(await pagina.locator("#contor-documente").textContent()).toBe("1 / 2");
    expect(await pagina.locator("#titlu-document").textContent()).toBe("Document a");
    const listari = (await apeluri("lista_documente")).length;
    await dialog.getByRole("button", { name: "Închide" }).click();
    await dialog.waitFor({ state: "detached" });
    await lasaSaAjunga(pagina);
    expect(await pagina.locator("#confirmare-semnare").count()).toBe(0);
    expect(await pagina.locator(".caseta-mesaj").count()).toBe(0);
    expect(await apeluri("lista_documente")).toHaveLength(listari);
    await inchide();
  }, TIMP);

  it("signing: the token dialog when no certificate is chosen, the PIN once, the overlay and the summary", async () => {
    const documente = ["a", "b", "c"].map((id) => documentFals(id));
    const drivere = [
      { furnizor: "Gol", cale: "/gol.so", tokenuri: [], eroare: null },
      { furnizor: "DigiSign", cale: "/digi.so", tokenuri: [{ slot: 4, eticheta: "", fabricant: "SafeNet", serie: "77" }], eroare: null },
    ];
    const certificate = [
      { id: "0a1b", titular: "Elena Popescu", emitent: "CA", valabil_de_la: "01.01.2025", valabil_pana_la: "01.01.2027", expirat: false, der: [] },
    ];
    const rezultatSemnare = { semnate: 1, esuate: 1, mesaje: ["c: <b>refuzat</b>"] };
    const { pagina, inchide, apeluri, probleme } = await deschide(
      principal({ documente, drivere, certificate, pinToken: "0000", amanaSemnarea: true, rezultatSemnare }),
    );
    await pagina.getByLabel("Selectează Document c").check();
    await pagina.getByLabel("Selectează Document a").check();
    await buton(pagina, "Semnează selecția").click();
    const dialog = pagina.locator("#dialog-token");
    await dialog.getByText("2 documente așteaptă semnarea. Alegeți certificatul și continuăm.").waitFor();
    await dialog.getByText("Token găsit: DigiSign. Introduceți PIN-ul tokenului.").waitFor();
    expect(await dialog.locator("button.token").textContent()).toContain("token");
    expect(await dialog.locator("button.token").getAttribute("data-ales")).toBe("da");
    await pagina.waitForFunction(() => document.activeElement?.id === "pintoken-modal");
    await pagina.keyboard.type("1111");
    await pagina.keyboard.press("Enter");
    await dialog.getByText("PIN-ul tokenului e greșit").waitFor();
    expect(await pagina.locator("#pintoken-modal").inputValue()).toBe("1111");
    await pagina.locator("#pintoken-modal").fill("0000");
    await pagina.keyboard.press("Enter");
    // One valid certificate is taken at once; the confirmation follows.
    const confirmare = pagina.locator("#confirmare-semnare");
    await confirmare.waitFor();
    expect(await dialog.count()).toBe(0);
    expect(await mesaj(pagina, "Veți semna cu certificatul lui Elena Popescu.")).toBe("succes");
    expect(await confirmare.textContent()).toContain("Se semnează 2 documente cu certificatul lui Elena Popescu.");
    expect(await buton(pagina, "Semnează").isDisabled()).toBe(true);
    await pagina.locator("#pintoken").fill("0000");
    await pagina.screenshot({ path: poza("confirmare.png") });
    await pagina.keyboard.press("Enter");
    await pagina.locator("#se-semneaza").waitFor();
    expect(await mesaj(pagina, "Se semnează 2 documente…")).toBe("info");
    const listari = (await apeluri("lista_documente")).length;
    await pagina.evaluate(() => window.__s.termina(window.__s.rezultatSemnare));
    expect(await mesaj(pagina, "1 trimise, 1 cu probleme: c: <b>refuzat</b>")).toBe("info");
    await pagina.locator("#se-semneaza").waitFor({ state: "detached" });
    await pagina.waitForFunction((n) => window.__apeluri.filter(([c]) => c === "lista_documente").length === n + 1, listari);
    expect(await apeluri("semneaza_documente")).toEqual([
      ["semneaza_documente", { ids: ["c", "a"], caleDriver: "/digi.so", slot: 4, pinToken: "0000", certificat: "0a1b" }],
    ]);
    // The choice stays: the next run goes straight to the confirmation.
    await pagina.getByLabel("Selectează Document b").check();
    await buton(pagina, "Semnează selecția").click();
    await confirmare.getByText("Se semnează un document").waitFor();
    await buton(pagina, "Renunț").click();
    await confirmare.waitFor({ state: "detached" });
    expect(await apeluri("semneaza_documente")).toHaveLength(1);
    await buton(pagina, "Token").click();
    await pagina.locator("#certificat-ales").getByText("Semnați ca Elena Popescu").waitFor();
    expect(probleme).toEqual([]);
    await inchide();
  }, TIMP);

  it("scanned stack: folder, file list, pieces, unticking and sending", async () => {
    const fisiere = [
      { cale: "/scan/t1.pdf", nume: "t1.pdf", dimensiune: 1572864 },
      { cale: "/scan/t2.pdf", nume: "t2.pdf", dimensiune: 512 },
    ];
    const teanc = {
      pagini: 6,
      bucati: [
        { tip: "CERE", id: "A".repeat(24), eticheta: "Cerere", pagini: [1, 2], total_asteptat: 2, complet: true },
        { tip: "EVAL", id: "B".repeat(24), eticheta: "Evaluare", pagini: [3, 4, 5], total_asteptat: 4, complet: false },
      ],
      nerepartizate: [6],
    };
    const trimitere = [
      { trimise: 0, esuate: 1, mesaje: ["CERE AAAAAA: serverul a refuzat"], mutat_in: null },
      { trimise: 1, esuate: 0, mesaje: [], mutat_in: "/scan/trimise/t1.pdf" },
    ];
    const { pagina, inchide, apeluri, probleme } = await deschide(
      principal({ dosar: null, fisiere, teanc, trimitere, dialog: null }),
    );
    await buton(pagina, "Teanc scanat").click();
    await pagina.getByText("Alegeți dosarul în care scanerul lasă fișierele, sau un fișier de pe disc.").waitFor();
    expect(await apeluri("fisiere_scanuri")).toEqual([]);
    // A cancelled dialog changes nothing.
    await pagina.getByRole("button", { name: "Alege dosarul" }).click();
    await pagina.waitForFunction(() => window.__apeluri.some(([c]) => c === "plugin:dialog|open"));
    expect(await banner(pagina).count()).toBe(0);
    await pagina.evaluate(() => (window.__s.dialog = "/scan"));
    await pagina.getByRole("button", { name: "Alege dosarul" }).click();
    expect(await mesaj(pagina, "Dosarul cu scanuri a fost salvat.")).toBe("succes");
    await pagina.locator("button.fisier").first().waitFor();
    expect(await pagina.locator("#dosar-scanuri").textContent()).toBe("/scan");
    expect(await pagina.locator("button.fisier").allTextContents()).toEqual(["t1.pdf1.5 MB", "t2.pdf1 KB"]);
    const dialoguri = await apeluri("plugin:dialog|open");
    expect(dialoguri[1][1]).toEqual({ options: { directory: true, multiple: false, title: "Dosarul cu scanuri" } });
    expect(await apeluri("seteaza_dosar_scanuri")).toEqual([["seteaza_dosar_scanuri", { cale: "/scan" }]]);

    await pagina.locator("button.fisier").first().click();
    await pagina.locator("#rezultat-teanc").waitFor();
    expect(await pagina.locator("#rezumat-teanc").textContent()).toBe("6 pagini · 2 documente recunoscute");
    const bucati = pagina.locator("label.bucata");
    expect(await bucati.nth(0).textContent()).toContain("pagini 1-2 din teanc · 2/2");
    expect(await bucati.nth(0).textContent()).toContain("complet");
    expect(await bucati.nth(1).textContent()).toContain("pagini 3-5 din teanc · 3/4");
    expect(await bucati.nth(1).textContent()).toContain("lipsesc pagini");
    expect(await pagina.locator("#fara-cod").textContent()).toContain("Pagini fără cod recunoscut: 6");
    const trimite = pagina.locator("#trimite-teanc");
    expect(await trimite.textContent()).toBe("Trimite 2 documente");
    await bucati.nth(1).click();
    expect(await trimite.textContent()).toBe("Trimite 1 document");
    await bucati.nth(0).click();
    expect(await trimite.textContent()).toBe("Trimite 0 documente");
    expect(await trimite.isDisabled()).toBe(true);
    await bucati.nth(0).click();
    await pagina.screenshot({ path: poza("teanc.png") });
    // A failed piece keeps the result and the choice for another try.
    await trimite.click();
    expect(await mesaj(pagina, "1 eșuat. CERE AAAAAA: serverul a refuzat")).toBe("eroare");
    expect(await trimite.textContent()).toBe("Trimite 1 document");
    await trimite.click();
    expect(await mesaj(pagina, "1 document trimis, teancul a fost mutat în „trimise\".")).toBe("succes");
    await pagina.locator("#lista-fisiere").waitFor();
    await pagina.waitForFunction(() => document.querySelectorAll("button.fisier").length === 1);
    const trimis = ["trimite_teanc", { cale: "/scan/t1.pdf", bucati: [{ tip: "CERE", id: "A".repeat(24), pagini: [1, 2] }] }];
    expect(await apeluri("trimite_teanc")).toEqual([trimis, trimis]);
    expect(probleme).toEqual([]);
    await inchide();
  }, TIMP);

  it("the countdown follows the poll, input pings at most every 5 s, and the lock shows the PIN screen", async () => {
    const { pagina, inchide, apeluri } = await deschide(principal({ documente: [], secunde: 62, scadere: 1 }));
    const numaratoare = pagina.locator("#numaratoare");
    await pagina.waitForFunction(() => /1:0[01]$/.test(document.querySelector("#numaratoare")?.textContent ?? ""));
    await pagina.waitForFunction(() => document.querySelector("#numaratoare").textContent.endsWith("1:00"));
    expect(await numaratoare.getAttribute("class")).toContain("bg-amber-100");
    await pagina.mouse.click(600, 600);
    await pagina.waitForFunction(() => document.querySelector("#numaratoare").textContent.endsWith("5:00"));
    await pagina.mouse.click(600, 600);
    await pagina.keyboard.press("Shift");
    expect(await apeluri("atinge")).toHaveLength(1);
    expect(await numaratoare.getAttribute("class")).toContain("bg-slate-100");
    await pagina.evaluate(() => (window.__s.descuiat = false));
    expect(await mesaj(pagina, "Aplicația s-a blocat din lipsă de activitate. Introduceți PIN-ul.")).toBe("info");
    await pagina.locator("#pin").waitFor();
    // No poll runs while locked.
    const citiri = (await apeluri("stare_aplicatie")).length;
    await pagina.waitForTimeout(2500);
    expect((await apeluri("stare_aplicatie")).length).toBeLessThanOrEqual(citiri + 1);
    await inchide();
  }, TIMP);

  it("the lock button keeps the message; the chosen certificate outlives lock and unlock", async () => {
    const drivere = [{ furnizor: "DigiSign", cale: "/digi.so", tokenuri: [{ slot: 1, eticheta: "Tok", fabricant: "F", serie: "1" }], eroare: null }];
    const certificate = [
      { id: "01", titular: "Ana Vechi", emitent: "CA", valabil_de_la: "01.01.2020", valabil_pana_la: "01.01.2021", expirat: true, der: [] },
      { id: "02", titular: "Ana Nou", emitent: "CA", valabil_de_la: "01.01.2025", valabil_pana_la: "01.01.2027", expirat: false, der: [] },
      { id: "03", titular: "Ana Viitor", emitent: "CA", valabil_de_la: "01.01.2030", valabil_pana_la: "01.01.2032", expirat: false, inca_nevalabil: true, der: [] },
    ];
    const { pagina, inchide } = await deschide(principal({ documente: [], drivere, certificate, pinToken: "0000" }));
    await buton(pagina, "Token").click();
    await buton(pagina, "Alege tokenul și certificatul").click();
    await pagina.locator("#pintoken-modal").fill("0000");
    await pagina.keyboard.press("Enter");
    // Two certificates: a list to choose from, the expired one marked.
    await pagina.locator("#dialog-token").getByText("Alegeți certificatul cu care semnați.").waitFor();
    const lista = pagina.locator("button.certificat");
    // Neither the expired one nor the one not yet valid can sign: both marked, in red.
    const valabilitate = (i) => lista.nth(i).locator("div").nth(2);
    expect(await valabilitate(0).textContent()).toBe("valabil 01.01.2020 – 01.01.2021 (EXPIRAT)");
    expect(await valabilitate(1).textContent()).toBe("valabil 01.01.2025 – 01.01.2027");
    expect(await valabilitate(2).textContent()).toBe("valabil 01.01.2030 – 01.01.2032 (NU E ÎNCĂ VALABIL)");
    expect(await valabilitate(2).getAttribute("class")).toContain("text-red-600");
    expect(await valabilitate(1).getAttribute("class")).not.toContain("text-red-600");
    await lista.nth(0).click();
    expect(await mesaj(pagina, "Veți semna cu certificatul lui Ana Vechi.")).toBe("succes");
    await pagina.locator("#certificat-ales").getByText("Semnați ca Ana Vechi").waitFor();
    await buton(pagina, "Blochează").click();
    await pagina.locator("#pin").waitFor();
    expect(await mesaj(pagina, "Veți semna cu certificatul lui Ana Vechi.")).toBe("succes");
    expect(await pagina.getByRole("button", { name: "Închide" }).count()).toBe(0);
    await pagina.locator("#pin").fill("1234");
    await pagina.keyboard.press("Enter");
    // The section and the choice are where they were.
    await pagina.locator("#certificat-ales").getByText("Semnați ca Ana Vechi").waitFor();
    expect(await pagina.locator("#certificat-ales").textContent()).toContain("DigiSign · slot 1");
    await inchide();
  }, TIMP);

  it("settings: minutes, PIN change, and the log-out that locks", async () => {
    const { pagina, inchide, apeluri } = await deschide(principal({ documente: [], minute: 5 }));
    await buton(pagina, "Setări").click();
    // The minutes are filled in; the current PIN is the first empty field.
    await pagina.waitForFunction(() => document.activeElement?.id === "pv");
    const minute = pagina.locator("#minute");
    expect(await minute.inputValue()).toBe("5");
    await minute.fill("121");
    await buton(pagina, "Salvează").click();
    await minute.fill("30");
    await buton(pagina, "Salvează").click();
    expect(await mesaj(pagina, "Aplicația se va bloca după 30 minute de inactivitate.")).toBe("succes");
    expect(await apeluri("schimba_inactivitatea")).toEqual([["schimba_inactivitatea", { minute: 30 }]]);

    const schimba = buton(pagina, "Schimbă PIN-ul");
    await pagina.locator("#pv").fill("1234");
    await pagina.locator("#pn").pressSequentially("56x7");
    expect(await schimba.isDisabled()).toBe(true);
    await pagina.locator("#pn").pressSequentially("8");
    await pagina.locator("#pn2").fill("5670");
    await schimba.click();
    expect(await mesaj(pagina, "PIN-urile noi nu sunt la fel.")).toBe("eroare");
    await pagina.locator("#pn2").fill("5678");
    await pagina.locator("#pv").fill("0000");
    await schimba.click();
    expect(await mesaj(pagina, "PIN-ul curent e greșit.")).toBe("eroare");
    expect(await pagina.locator("#pn").inputValue()).toBe("5678");
    await pagina.locator("#pv").fill("1234");
    await schimba.click();
    expect(await mesaj(pagina, "PIN-ul a fost schimbat.")).toBe("succes");
    expect(await pagina.locator("#pv").inputValue()).toBe("");
    expect(await apeluri("schimba_pinul")).toEqual([
      ["schimba_pinul", { pinVechi: "0000", pinNou: "5678" }],
      ["schimba_pinul", { pinVechi: "1234", pinNou: "5678" }],
    ]);

    await buton(pagina, "Deconectează-mă și șterge datele locale").click();
    expect(await mesaj(pagina, "V-ați deconectat. Documentele păstrate pe acest calculator au fost șterse.")).toBe("info");
    await pagina.locator("#pin").waitFor();
    await pagina.locator("#pin").fill("5678");
    await pagina.keyboard.press("Enter");
    await pagina.locator("#email").waitFor();
    expect(await pagina.locator("#email").inputValue()).toBe("");
    await inchide();
  }, TIMP);
});
