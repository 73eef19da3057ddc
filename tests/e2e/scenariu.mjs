// One road through the real program in its own window, driven by WebDriver:
//   node scenariu.mjs <road> <zulvo-ziri> <server-dezvoltare> <pki_proba.sh> <screenshots folder>
// Roads: semnare, teanc, setari. Each starts from a fresh data folder, sets
// the first PIN and logs in with the two-step code.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, readdirSync } from "node:fs";
import { join } from "node:path";
import { verificaCaretul } from "./caret.mjs";
import { pregateste } from "./mediu.mjs";
import { scrieTeanc } from "./teanc.mjs";
import { asteapta } from "./webdriver.mjs";

const [drum, program, server, scriptToken, capturi] = process.argv.slice(2);
const PIN = "4821";
const PIN_NOU = "7395";
const EMAIL = "parinte@exemplu.ro";
const PAROLA = "parola-dezvoltare";
const COD = "123456";
const PIN_TOKEN = "123456";

let m, s;

async function textul(fragment, ms = 30_000) {
  return s.panaCand(async () => (await s.textPagina()).includes(fragment), ms, `the text "${fragment}"`);
}

async function primulPin() {
  await verificaCaretul(s, "#pin");
  await s.scrie(await s.gaseste("#pin"), PIN);
  await s.scrie(await s.gaseste("#confirmare"), PIN);
  await m.captura("primul-pin");
  await s.clic(await s.buton("Setează PIN-ul"));
  await s.panaCand(() => existsSync(join(m.date, "chei.json")), 30_000, "the key file");
}

async function autentificare() {
  await s.gaseste("#email", { ms: 30_000 });
  // The server field opens after ten quick clicks on the logo.
  const logo = await s.gaseste("#logo");
  for (let i = 0; i < 10; i++) await s.clic(logo);
  await s.scrie(await s.gaseste("#server"), m.server);
  await s.scrie(await s.gaseste("#email"), EMAIL);
  await s.scrie(await s.gaseste("#parola"), PAROLA);
  await m.captura("autentificare");
  await s.clic(await s.buton("Intră în cont"));
  await s.scrie(await s.gaseste("#cod"), COD);
  await m.captura("cod-in-doi-pasi");
  await s.clic(await s.buton("Confirmă codul"));
  await s.gaseste("button[data-sectiune=documente]", { ms: 30_000 });
}

const titluri = () => s.executa(`return [...document.querySelectorAll("tbody tr[data-id]")].map((r) =>
  ({ id: r.dataset.id, titlu: r.querySelector("td:nth-child(3) div")?.textContent.trim() }));`);
const titluVizualizator = () => s.executa(`return document.querySelector("#titlu-document")?.textContent.trim() ?? null;`);

async function sincronizare() {
  await s.clic(await s.buton("Sincronizează"));
  const randuri = await s.panaCand(async () => {
    const r = await titluri();
    return r.length >= 3 && r;
  }, 60_000, "the synchronised documents");
  await m.captura("sincronizat");
  return randuri;
}

// Reads, accepts and goes on through three documents: each accept shows
// the one that followed it in the list as it was when the button was
// pressed, so none is skipped.
async function citesteTrei(lista) {
  const butoaneVezi = await s.elemente("//tbody//tr[@data-id]//button[contains(., 'Vezi')]", true);
  await s.clic(butoaneVezi[0]);
  await s.gaseste("#vizualizator");
  const vazute = [];
  for (let i = 0; i < 3; i++) {
    const titlu = await s.panaCand(titluVizualizator, 20_000, "the viewer's title");
    vazute.push(titlu);
    assert.equal(titlu, lista[i].titlu, `document ${i + 1} in the viewer`);
    // The frame loads the file from the program's own address, and the web
    // view shows what it got as a PDF.
    const cadru = await s.panaCand(async () => {
      const c = await s.executa(`const f = document.querySelector("#vizualizator iframe");
        return f && { src: f.getAttribute("src"), tip: f.contentDocument?.contentType ?? null };`);
      return c?.tip === "application/pdf" && c;
    }, 30_000, "the document in the viewer's frame");
    assert.equal(cadru.src, `/document/${lista[i].id}`, `document ${i + 1}'s address`);
    await m.captura(`vizualizator-${i + 1}`);
    await s.clic(await s.buton("Acceptă și treci mai departe"));
    await s.panaCand(async () => (await titluVizualizator()) !== titlu, 20_000, "the next document");
  }
  assert.deepEqual(vazute, lista.slice(0, 3).map((d) => d.titlu));
  // None is left to read: the viewer closed with its list.
  await s.panaCand(async () => (await s.elemente("#vizualizator")).length === 0, 20_000, "the viewer to close");
  return lista[0];
}

async function alegeCertificatul() {
  const pin = await s.gaseste("#pintoken-modal", { ms: 60_000 });
  await m.captura("token-gasit");
  await s.scrie(pin, PIN_TOKEN);
  await s.clic(await s.buton("Citește certificatele"));
  // The holder's valid certificate: not the expired copy, nor the one valid
  // only from 2099. The token lists them in no fixed order.
  const alese = await s.panaCand(async () => {
    const b = await s.elemente(
      "//button[contains(., 'Ștefan Țăranu-Îonescu') and not(contains(., 'EXPIRAT')) and not(contains(., '2099'))]",
      true,
    );
    return b.length > 0 && b;
  }, 30_000, "the holder's certificate");
  await m.captura("certificate");
  await s.clic(alese[0]);
}

async function semneazaDinVizualizator(document) {
  await s.clic(await s.gaseste("#filtru-stare option[value=acceptat]"));
  const vezi = await s.gaseste(`//tr[@data-id="${document.id}"]//button[contains(., 'Vezi')]`, { xpath: true });
  await m.captura("acceptate");
  await s.clic(vezi);
  await s.panaCand(async () => (await titluVizualizator()) === document.titlu, 20_000, "the accepted document");
  await s.clic(await s.buton("Semnează acum"));
  await alegeCertificatul();
  const pin = await s.gaseste("#pintoken", { ms: 30_000 });
  // The confirmation names what is signed, and the viewer still shows it.
  const confirmare = await s.text(await s.gaseste("#confirmare-semnare"));
  assert.ok(confirmare.includes(document.titlu), confirmare);
  assert.equal(await titluVizualizator(), document.titlu, "the viewer stays on the document being signed");
  await m.captura("confirmare-semnare");
  await s.scrie(pin, PIN_TOKEN);
  await s.clic(await s.buton("Semnează", 10_000));
  const primit = await s.panaCand(() => readdirSync(m.primite).find((f) => f.endsWith(".pdf")), 90_000, "the upload");
  await textul("1 document semnat și trimis.");
  await m.captura("semnat");
  const raport = execFileSync("pdfsig", [join(m.primite, primit)], { encoding: "utf8" });
  assert.match(raport, /Signature #1/, raport);
  assert.match(raport, /Signer Certificate Common Name: Ștefan Țăranu-Îonescu/, raport);
  assert.match(raport, /Signature Validation: Signature is Valid\./, raport);
}

async function teanc() {
  const dosar = join(m.temporar, "scanuri");
  mkdirSync(dosar);
  const id1 = "65a1f0c2b3d4e5f60718293a", id2 = "0123456789abcdef01234567";
  scrieTeanc(join(dosar, "teanc-1.pdf"), [`ZV1-CERE-${id1}-1-2`, `ZV1-CERE-${id1}-2-2`, `ZV1-EVAL-${id2}-1-1`]);
  // The folder chooser is GTK's own window, outside the web view: the
  // folder is set through the command the page calls with its answer.
  await s.executa(`await window.__ZIRI__.invoke("seteaza_dosar_scanuri", { cale: arguments[0] });`, dosar);
  await s.clic(await s.gaseste("button[data-sectiune=teanc]"));
  await textul(dosar);
  const fisier = await s.gaseste("//button[contains(@class, 'fisier') and contains(., 'teanc-1.pdf')]", { xpath: true });
  await m.captura("teanc-dosar");
  await s.clic(fisier);
  await s.gaseste("#rezultat-teanc", { ms: 60_000 });
  const rezumat = await s.text(await s.gaseste("#rezumat-teanc"));
  assert.match(rezumat, /3 pagini · 2 documente recunoscute/, rezumat);
  await m.captura("teanc-citit");
  await s.clic(await s.buton("Trimite 2 documente"));
  await s.panaCand(() => existsSync(join(dosar, "trimise", "teanc-1.pdf")), 60_000, "the stack in trimise/");
  assert.equal(existsSync(join(dosar, "teanc-1.pdf")), false, "the stack left the scans folder");
  await s.panaCand(() => readdirSync(m.primite).filter((f) => !f.startsWith(".")).length === 2, 30_000, "two pieces");
  await m.captura("teanc-trimis");
}

async function setari() {
  await s.clic(await s.gaseste("button[data-sectiune=setari]"));
  await s.scrie(await s.gaseste("#minute"), "1");
  await s.clic(await s.buton("Salvează"));
  await s.panaCand(async () => /se blochează în (0:|1:00|00:)/.test(await s.textPagina()), 20_000, "one minute left");
  await m.captura("minute");

  await s.scrie(await s.gaseste("#pv"), PIN);
  await s.scrie(await s.gaseste("#pn"), PIN_NOU);
  await s.scrie(await s.gaseste("#pn2"), PIN_NOU);
  await s.clic(await s.buton("Schimbă PIN-ul"));
  await textul("PIN-ul a fost schimbat.");
  await m.captura("pin-schimbat");

  // Nothing touched for the minute: the PIN screen comes back by itself.
  const pin = await s.gaseste("#pin", { ms: 120_000 });
  assert.equal((await s.elemente("#confirmare")).length, 0, "the unlock screen, not the first-start one");
  await textul("Aplicația s-a blocat din lipsă de activitate. Introduceți PIN-ul.");
  await m.captura("blocat-prin-inactivitate");
  await s.scrie(pin, PIN);
  await s.clic(await s.buton("Descuie"));
  await textul("PIN greșit. Mai aveți 7 încercări.");
  await m.captura("pin-gresit");
  await s.scrie(await s.gaseste("#pin"), PIN_NOU);
  await s.clic(await s.buton("Descuie"));
  await s.gaseste("button[data-sectiune=setari]", { ms: 30_000 });
  await m.captura("descuiat");

  await s.clic(await s.gaseste("button[data-sectiune=setari]"));
  await s.clic(await s.buton("Deconectează-mă și șterge datele locale"));
  // Logged out and locked; after the PIN, the log-in screen opens empty.
  const dupa = await s.gaseste("#pin", { ms: 30_000 });
  await textul("V-ați deconectat. Documentele păstrate pe acest calculator au fost șterse.");
  await m.captura("deconectat");
  await s.scrie(dupa, PIN_NOU);
  await s.clic(await s.buton("Descuie"));
  const email = await s.gaseste("#email", { ms: 30_000 });
  assert.equal(await s.executa("return arguments[0].value;", { "element-6066-11e4-a52e-4f735466cecf": email }), "");
  await m.captura("autentificare-goala");
}

try {
  m = await pregateste({ program, server, scriptToken, capturi, nume: drum });
  s = m.sesiune;
  await primulPin();
  await autentificare();
  if (drum === "semnare") {
    const lista = await sincronizare();
    const primul = await citesteTrei(lista);
    await semneazaDinVizualizator(primul);
  } else if (drum === "teanc") {
    await teanc();
  } else if (drum === "setari") {
    await setari();
  } else {
    throw new Error(`no road ${drum}`);
  }
  console.log(`road ${drum}: done`);
} catch (e) {
  try {
    await m?.captura("esec");
  } catch {}
  console.error(e);
  process.exitCode = 1;
} finally {
  await m?.oprire();
}
