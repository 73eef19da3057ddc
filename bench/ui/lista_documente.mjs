// The documents list of the built page in Debian's Chromium over the fake
// back end, with N stored documents:
// - the time from the list's answer to its rows painted;
// - the web (renderer) process's resident memory then, and its peak after
//   scrolling to the end and back;
// - the time from clearing a search (or typing one) to the list painted,
//   median of 7;
// - the time from ticking "Selectează tot" to the bar painted.
//   node bench/ui/lista_documente.mjs [N=20000]
import { readFileSync } from "node:fs";
import { kib, subarbore } from "../proc.mjs";
import { pornesteNavigatorul } from "../../ui/tests/navigator.js";
import { principal, spateFals } from "../../ui/tests/spate.js";

const n = Number(process.argv[2] ?? 20000);

// Renderer processes under this one (the browser is our child), by pid.
function procesePagina() {
  return [...subarbore(process.pid).keys()].filter((pid) => {
    try {
      return readFileSync(`/proc/${pid}/cmdline`, "utf8").includes("--type=renderer");
    } catch {
      return false;
    }
  });
}

// MiB resident now and at the peak, of the renderer that holds the most.
function memorie() {
  let cel = { acum: 0, varf: 0 };
  for (const pid of procesePagina()) {
    try {
      const rss = kib(pid, "VmRSS");
      if (rss > cel.acum * 1024) cel = { acum: rss / 1024, varf: kib(pid, "VmHWM") / 1024 };
    } catch {}
  }
  return cel;
}

// The documents are made inside the page; the answer's time is noted as the
// bridge hands it over, and the first frame with rows from a frame loop
// that the page starts before its own script.
const spate = `(() => {
  const nume = ["Ana-Maria Vlăduțescu-Țărnăuceanu", "Ionescu Maria", "Pop Ștefan", "Rădulescu Ioana-Cătălina"];
  const scoli = ["Școala Gimnazială nr. 3 Iași", "Liceul Teoretic „Miron Costin”", "Centrul Școlar de Educație Incluzivă"];
  const tipuri = [["EVAL", "Evaluare"], ["CERE", "Cerere"], ["PSI", "Plan de servicii individualizat"], ["FMON", "Fișă de monitorizare"]];
  const documente = Array.from({ length: ${n} }, (_, i) => ({
    id: "d" + i, tip: tipuri[i % 4][0], tip_eticheta: tipuri[i % 4][1],
    titlu: "Raport de evaluare complexă " + i, copil: nume[i % 4] + " " + i, scoala: scoli[i % 3],
    numar: String(1000 + i), data: "03.02.2026", fisier: "d" + i + ".pdf", mime: "application/pdf",
    marime: 20000 + i, stare: "de_semnat", mesaj_eroare: i % 50 === 7 ? "serverul a refuzat documentul" : null,
    actualizat: ${n} - i,
  }));
  window.__masura = { lista: null, randuri: null };
  const bucla = () => {
    if (window.__masura.lista !== null && document.querySelector("tr[data-id]")) {
      // After this frame is painted.
      setTimeout(() => (window.__masura.randuri = performance.now()), 0);
      return;
    }
    requestAnimationFrame(bucla);
  };
  requestAnimationFrame(bucla);
  const raspunde = (${spateFals});
  return (cmd, args, s) => {
    if (cmd === "lista_documente") s.documente ??= documente;
    const r = raspunde(cmd, args, s);
    if (cmd === "lista_documente" && window.__masura.lista === null) window.__masura.lista = performance.now();
    return r;
  };
})()`;

const dupaCadru = () => new Promise((gata) => requestAnimationFrame(() => setTimeout(gata, 0)));

// Sets the search box as typing does and waits for the painted answer.
async function cauta(pagina, text) {
  return pagina.evaluate(async (t) => {
    const camp = document.querySelector("#cautare");
    const seteaza = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
    const t0 = performance.now();
    seteaza.call(camp, t);
    camp.dispatchEvent(new Event("input", { bubbles: true }));
    await new Promise((gata) => requestAnimationFrame(() => setTimeout(gata, 0)));
    return performance.now() - t0;
  }, text);
}

const mediana = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];

const nav = await pornesteNavigatorul();
try {
  const { pagina, inchide } = await nav.deschide(spate, principal());
  await pagina.waitForFunction(() => window.__masura.randuri !== null, null, { timeout: 600_000 });
  const { lista, randuri } = await pagina.evaluate(() => window.__masura);
  const dupaLista = memorie();
  const inDom = await pagina.locator("tr[data-id]").count();

  const tSfarsit = await pagina.evaluate(async () => {
    const main = document.querySelector("main");
    const t0 = performance.now();
    main.scrollTop = main.scrollHeight;
    await new Promise((gata) => requestAnimationFrame(() => setTimeout(gata, 0)));
    return performance.now() - t0;
  });
  await pagina.evaluate(dupaCadru);
  const ultimul = await pagina.locator(`tr[data-id=d${n - 1}]`).count();
  await pagina.evaluate(() => (document.querySelector("main").scrollTop = 0));
  await pagina.evaluate(dupaCadru);

  const curatari = [];
  const cautari = [];
  for (let i = 0; i < 7; i += 1) {
    cautari.push(await cauta(pagina, "vlăduțescu-țărnăuceanu 12"));
    curatari.push(await cauta(pagina, ""));
  }

  const tTot = await pagina.evaluate(async () => {
    const t0 = performance.now();
    document.querySelector("input[aria-label='Selectează tot']").click();
    await new Promise((gata) => requestAnimationFrame(() => setTimeout(gata, 0)));
    return performance.now() - t0;
  });
  const bara = await pagina.locator("#bara-selectie").textContent();
  const laSfarsit = memorie();

  const ms = (x) => `${x.toFixed(1)} ms`;
  console.log(`documents: ${n}; rows in the DOM: ${inDom}; last row reached by scrolling: ${ultimul === 1 ? "yes" : "no"}`);
  console.log(`list answer to rows painted: ${ms(randuri - lista)}`);
  console.log(`web process after the list: ${dupaLista.acum.toFixed(0)} MiB resident`);
  console.log(`scroll to the end painted: ${ms(tSfarsit)}`);
  console.log(`search typed / cleared, painted (median of 7): ${ms(mediana(cautari))} / ${ms(mediana(curatari))}`);
  console.log(`select all painted: ${ms(tTot)} (${bara.trim().split("Semnează")[0].trim()})`);
  console.log(`web process at the end: ${laSfarsit.acum.toFixed(0)} MiB resident, peak ${laSfarsit.varf.toFixed(0)} MiB`);
  await inchide();
} finally {
  await nav.opreste();
}
