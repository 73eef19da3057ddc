import { createHash } from "node:crypto";
import { existsSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { extname, join } from "node:path";
import { chromium } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { LIPSA_PUNTE } from "../src/comenzi.js";
import { construieste } from "./construieste.js";

// The built page in Debian's Chromium, served on 127.0.0.1 under the
// program's content security policy with the script's hash, with a fake
// bridge in place of the shell's.
const CHROMIUM = "/usr/bin/chromium";
const POLITICA =
  "default-src 'self'; img-src 'self' asset: http://asset.localhost data: blob:; " +
  "object-src blob:; frame-src blob:; style-src 'self' 'unsafe-inline'";
const TIPURI = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css" };

const temporar = mkdtempSync(join(tmpdir(), "ziri-pagina-"));
let server, adresa, browser;

beforeAll(async () => {
  const dist = join(temporar, "dist");
  const lista = construieste(dist);
  const script = lista.find((f) => f.endsWith(".js"));
  const hash = createHash("sha256").update(readFileSync(join(dist, script))).digest("base64");
  const politica = `${POLITICA}; script-src 'self' 'sha256-${hash}'`;

  server = createServer((cerere, raspuns) => {
    const cale = decodeURIComponent(new URL(cerere.url, "http://x").pathname);
    const gasit = lista.includes(cale.slice(1)) ? cale.slice(1) : "index.html";
    const antete = { "Content-Type": TIPURI[extname(gasit)] };
    if (gasit.endsWith(".html")) antete["Content-Security-Policy"] = politica;
    raspuns.writeHead(200, antete);
    raspuns.end(readFileSync(join(dist, gasit)));
  });
  await new Promise((gata) => server.listen(0, "127.0.0.1", gata));
  adresa = `http://127.0.0.1:${server.address().port}/`;

  browser = await chromium.launch({
    executablePath: CHROMIUM,
    args: [
      "--no-sandbox",
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
    ],
  });
}, 120_000);

afterAll(async () => {
  await browser?.close();
  await new Promise((gata) => (server ? server.close(gata) : gata()));
  rmSync(temporar, { recursive: true, force: true });
});

// `raspuns` is the page-side source of the fake bridge's invoke.
async function deschide(raspuns) {
  const pagina = await browser.newPage();
  const probleme = [];
  pagina.on("pageerror", (e) => probleme.push(String(e)));
  pagina.on("console", (m) => m.type() === "error" && probleme.push(m.text()));
  if (raspuns) {
    await pagina.addInitScript(`
      window.__apeluri = [];
      window.__ZIRI__ = Object.freeze({
        invoke(cmd, args) { window.__apeluri.push([cmd, args]); return (${raspuns})(cmd, args); },
      });`);
  }
  await pagina.goto(adresa);
  return { pagina, probleme };
}

describe.skipIf(!existsSync(CHROMIUM))("the page in a browser", () => {
  it("loads under the policy, calls stare_aplicatie and shows the answer as text", async () => {
    const { pagina, probleme } = await deschide(`async () => ({
      are_pin: false, descuiat: false, autentificat: false, cont: null,
      server: "<b>nu</b>", minute_inactivitate: 5, secunde_ramase: null, versiune: "0.1.1" })`);
    const stare = pagina.locator("#stare-aplicatie");
    await stare.waitFor();
    expect(await stare.textContent()).toContain('"server": "<b>nu</b>"');
    expect(await pagina.locator("#root b").count()).toBe(0);
    expect(await pagina.locator("body").textContent()).toContain("v0.1.1");
    expect(await pagina.evaluate(() => window.__apeluri)).toEqual([["stare_aplicatie", {}]]);
    expect(await pagina.title()).toBe("ZULVO Ziri");
    // The stylesheet applied: the card is white on the slate body.
    expect(await pagina.locator(".card").evaluate((e) => getComputedStyle(e).backgroundColor)).toBe(
      "rgb(255, 255, 255)",
    );
    expect(probleme).toEqual([]);
    await pagina.close();
  }, 60_000);

  it("shows the back end's error text", async () => {
    const { pagina } = await deschide(`() => Promise.reject("stare coruptă")`);
    const alerta = pagina.locator("[role=alert]");
    await alerta.waitFor();
    expect(await alerta.textContent()).toBe("stare coruptă");
    await pagina.close();
  }, 60_000);

  it("without the shell's bridge the page says so", async () => {
    const { pagina } = await deschide(null);
    const alerta = pagina.locator("[role=alert]");
    await alerta.waitFor();
    expect(await alerta.textContent()).toBe(LIPSA_PUNTE);
    await pagina.close();
  }, 60_000);
});
