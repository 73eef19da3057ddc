import { createHash } from "node:crypto";
import { existsSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { extname, join } from "node:path";
import { chromium } from "playwright-core";
import { inject } from "vitest";
import { construiesteInFundal } from "./construieste.js";

// The built page (tests/pagina-construita.js) in Debian's Chromium, served
// on 127.0.0.1 under the program's content security policy with the
// script's hash, with a fake bridge in place of the shell's.
export const CHROMIUM = "/usr/bin/chromium";
export const areChromium = existsSync(CHROMIUM);

const POLITICA =
  "default-src 'self'; img-src 'self' asset: http://asset.localhost data: blob:; " +
  "object-src blob:; frame-src 'self' blob:; style-src 'self' 'unsafe-inline'";
const VEDERE = { width: 1280, height: 800 };
const TIPURI = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css" };

// One browser for all the files a worker runs, one after another (they
// share its modules: vite.config.js, isolate: false): a launch costs about
// two seconds of both cores. It is closed when no file has taken it back a
// moment after the last one let it go; a worker that ends before that
// takes its browser with it (Playwright kills what it launched on exit).
let comun = null;
let folositori = 0;
let inchidere = null;
const ASTEAPTA_URMATORUL_MS = 2000;

export async function pornesteNavigatorul() {
  clearTimeout(inchidere);
  folositori += 1;
  comun ??= lanseaza().catch((e) => {
    comun = null;
    throw e;
  });
  const { deschide } = await comun;
  let oprit = false;
  async function opreste() {
    if (oprit) return;
    oprit = true;
    folositori -= 1;
    if (folositori > 0) return;
    inchidere = setTimeout(() => {
      const deInchis = comun;
      comun = null;
      deInchis.then((c) => c.inchideTot());
    }, ASTEAPTA_URMATORUL_MS);
    inchidere.unref();
  }
  return { deschide, opreste };
}

// The page built by tests/pagina-construita.js, once it is; outside the
// test runner (a benchmark) there is none, and it is built here.
async function paginaConstruita() {
  let dat;
  try {
    dat = inject("paginaConstruita");
  } catch {
    // Outside the test runner: nothing was provided.
  }
  if (!dat) {
    const temporar = mkdtempSync(join(tmpdir(), "ziri-pagina-"));
    process.on("exit", () => rmSync(temporar, { recursive: true, force: true }));
    const dist = join(temporar, "dist");
    return { dist, lista: await construiesteInFundal(dist) };
  }
  const { dist, gata } = dat;
  while (!existsSync(gata)) await new Promise((urmatorul) => setTimeout(urmatorul, 50));
  const { fisiere, eroare } = JSON.parse(readFileSync(gata, "utf8"));
  if (eroare) throw new Error(eroare);
  return { dist, lista: fisiere };
}

async function lanseaza() {
  const [browser, { dist, lista }] = await Promise.all([
    chromium.launch({
      executablePath: CHROMIUM,
      args: [
        "--headless",
        "--no-sandbox",
        "--disable-gpu",
        "--disable-quic",
        "--no-first-run",
        "--disable-background-networking",
        "--disable-component-update",
        "--disable-sync",
      ],
    }),
    paginaConstruita(),
  ]);
  const script = lista.find((f) => f.endsWith(".js"));
  const hash = createHash("sha256").update(readFileSync(join(dist, script))).digest("base64");
  const politica = `${POLITICA}; script-src 'self' 'sha256-${hash}'`;

  const server = createServer((cerere, raspuns) => {
    const cale = decodeURIComponent(new URL(cerere.url, "http://x").pathname);
    const gasit = lista.includes(cale.slice(1)) ? cale.slice(1) : "index.html";
    const antete = { "Content-Type": TIPURI[extname(gasit)] };
    if (gasit.endsWith(".html")) antete["Content-Security-Policy"] = politica;
    // The script and the stylesheet are named after their contents: kept
    // by the browser, they are compiled once rather than on every load.
    else antete["Cache-Control"] = "max-age=3600, immutable";
    raspuns.writeHead(200, antete);
    raspuns.end(readFileSync(join(dist, gasit)));
  });
  await new Promise((gata) => server.listen(0, "127.0.0.1", gata));
  const adresa = `http://127.0.0.1:${server.address().port}/`;

  // One tab for all the tests of a worker, each test loading the page anew
  // in it: a new context and tab per test cost a renderer start, about a
  // second of both cores each. The page keeps nothing in the browser
  // (no storage, no cookies), so a fresh load is a fresh start; the bridge
  // of the test before is taken out and the window set back to its size.
  const context = await browser.newContext({ viewport: VEDERE });
  const pagina = await context.newPage();
  let probleme = [];
  pagina.on("pageerror", (e) => probleme.push(String(e)));
  // Errors of the page itself, not those that Chromium's PDF viewer logs
  // from the viewer's frame.
  const aPaginii = (m) => (m.location()?.url ?? "").startsWith(adresa);
  pagina.on("console", (m) => m.type() === "error" && aPaginii(m) && probleme.push(m.text()));
  let punte;
  // The program's document addresses, answered by the page's fake back end.
  await pagina.route(
    (u) => u.pathname.startsWith("/document/"),
    async (ruta) => {
      const cerere = ruta.request();
      const r = await pagina
        .evaluate(([metoda, cale]) => window.__adresa?.(metoda, cale), [cerere.method(), new URL(cerere.url()).pathname])
        .catch(() => undefined);
      const corp = r?.text ?? Buffer.from(r?.corp ?? "", "base64");
      await ruta.fulfill({ status: r?.status ?? 404, contentType: r?.tip ?? "text/plain", body: corp });
    },
  );

  // `raspuns` is the page-side source of the fake bridge's invoke, called
  // as (cmd, args, s) with `s` = window.__s, a state the test may change.
  // Without it the page has no bridge at all.
  async function deschide(raspuns, stareInitiala = {}) {
    await punte?.dispose();
    punte = undefined;
    await pagina.setViewportSize(VEDERE);
    if (raspuns) {
      punte = await pagina.addInitScript(`
        window.__apeluri = [];
        window.__s = ${JSON.stringify(stareInitiala)};
        const raspunde = (${raspuns});
        // The document address: a POST makes the document ready and is
        // answered in the bridge's envelope, a GET reads it.
        window.__adresa = async (metoda, cale) => {
          if (metoda !== "POST") return raspunde("adresa_document", { cale }, window.__s);
          const args = { id: decodeURIComponent(cale.slice("/document/".length)) };
          window.__apeluri.push(["aduce_document", args]);
          const plic = await Promise.resolve()
            .then(() => raspunde("aduce_document", args, window.__s))
            .then((ok) => ({ ok: ok ?? null }), (err) => ({ err }));
          return { status: 200, tip: "application/json", text: JSON.stringify(plic) };
        };
        // The POST is answered here, as the bridge is: through the route it
        // would cross the test process, and a lock it makes would be seen by
        // a poll before its answer arrives.
        const fetchInitial = window.fetch.bind(window);
        window.fetch = async (intrare, optiuni) => {
          const cale = new URL(typeof intrare === "string" ? intrare : intrare.url, location.href).pathname;
          if (optiuni?.method !== "POST" || !cale.startsWith("/document/")) return fetchInitial(intrare, optiuni);
          const r = await window.__adresa("POST", cale);
          return new Response(r.text, { status: r.status, headers: { "Content-Type": r.tip } });
        };
        window.__ZIRI__ = Object.freeze({
          invoke(cmd, args) {
            window.__apeluri.push([cmd, JSON.parse(JSON.stringify(args ?? {}))]);
            try { return Promise.resolve(raspunde(cmd, args, window.__s)); }
            catch (e) { return Promise.reject(e); }
          },
        });`);
    }
    // The errors of the test before stay with it.
    probleme = [];
    const aleTestului = probleme;
    await pagina.goto(adresa);
    // The next test's load ends this page.
    const inchide = async () => {};
    // Calls of one command, polls left out unless asked for.
    const apeluri = (cmd) =>
      pagina.evaluate((c) => window.__apeluri.filter(([n]) => (c ? n === c : n !== "stare_aplicatie" && n !== "atinge")), cmd);
    return { pagina, probleme: aleTestului, inchide, apeluri };
  }

  async function inchideTot() {
    await browser.close();
    await new Promise((gata) => server.close(gata));
  }

  return { deschide, inchideTot };
}
