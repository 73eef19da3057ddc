import { describe, expect, it } from "vitest";
import { TIMP, alegeCertificatul, buton, elibereaza, pregatesteFluxuri, sariFlux, semnare, tinute, trei } from "./flux.js";

// Every form whose command runs, sent twice in each way a user can: the
// back end gets one call. A file of its own so that its many cases run
// beside the other flow files instead of after them.
const { deschide } = pregatesteFluxuri();

describe.skipIf(sariFlux)("a form whose command runs sends once", () => {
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
