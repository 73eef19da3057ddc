// What one scenario runs against, all of it private to the scenario: an Xvfb
// display, a fresh data folder, the development server with the two-step
// code, a SoftHSM token with the test PKI behind a driver name the program
// looks for, WebKitWebDriver, and the program started by it with
// --automation.
import { execFileSync, spawn } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, rmSync, symlinkSync, writeFileSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { Sesiune, asteapta } from "./webdriver.mjs";

export const SOFTHSM = "/usr/lib/softhsm/libsofthsm2.so";

function portLiber() {
  return new Promise((gata, refuz) => {
    const s = createServer();
    s.once("error", refuz);
    s.listen(0, "127.0.0.1", () => {
      const { port } = s.address();
      s.close(() => gata(port));
    });
  });
}

// Xvfb names its own free display on the descriptor it is given.
export function pornesteXvfb() {
  const x = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", "1920x1080x24", "-nolisten", "tcp", "-noreset"], {
    stdio: ["ignore", "ignore", "ignore", "pipe"],
  });
  return new Promise((gata, refuz) => {
    let text = "";
    x.stdio[3].on("data", (b) => {
      text += b;
      if (text.includes("\n")) gata({ proces: x, display: `:${text.trim()}` });
    });
    x.on("error", refuz);
    x.on("exit", () => refuz(new Error("Xvfb did not start")));
  });
}

// The first line of its error stream names the address it serves.
function pornesteServerul(program, primite, argumente) {
  const p = spawn(program, ["--port", "0", "--cod", "--primite", primite, ...argumente], {
    stdio: ["ignore", "ignore", "pipe"],
  });
  return new Promise((gata, refuz) => {
    let text = "";
    p.stderr.on("data", (b) => {
      text += b;
      const m = text.match(/pe (http:\/\/[\d.]+:\d+)/);
      if (m) gata({ proces: p, adresa: m[1] });
    });
    p.on("exit", () => refuz(new Error(`the development server stopped: ${text}`)));
  });
}

async function pornesteDriverul(mediu) {
  const port = await portLiber();
  const p = spawn("WebKitWebDriver", [`--port=${port}`], { env: mediu, stdio: "ignore" });
  const adresa = `http://127.0.0.1:${port}`;
  const sfarsit = Date.now() + 20_000;
  while (Date.now() < sfarsit) {
    try {
      const r = await fetch(`${adresa}/status`, { signal: AbortSignal.timeout(2000) });
      if (r.ok) return { proces: p, adresa };
    } catch {}
    await asteapta(200);
  }
  p.kill("SIGKILL");
  throw new Error("WebKitWebDriver did not answer");
}

export async function pregateste({ program, server, scriptToken, capturi, nume, argumenteServer = [] }) {
  const temporar = mkdtempSync(join(tmpdir(), `ziri-e2e-${nume}-`));
  const m = { temporar, procese: [], pas: 0 };
  m.oprire = async () => {
    await m.sesiune?.sterge();
    for (const p of m.procese.reverse()) p.kill("SIGTERM");
    await asteapta(500);
    for (const p of m.procese) p.kill("SIGKILL");
    rmSync(temporar, { recursive: true, force: true });
  };
  try {
    const x = await pornesteXvfb();
    m.procese.push(x.proces);

    // The token: SoftHSM with the test PKI, found by the program's own
    // driver search under a vendor's module name on the library path.
    execFileSync(scriptToken, [join(temporar, "token")], { stdio: "ignore" });
    const biblioteci = join(temporar, "lib");
    mkdirSync(biblioteci);
    symlinkSync(SOFTHSM, join(biblioteci, "libeTPkcs11.so"));

    m.primite = join(temporar, "primite");
    mkdirSync(m.primite);
    const s = await pornesteServerul(server, m.primite, argumenteServer);
    m.procese.push(s.proces);
    m.server = s.adresa;

    m.date = join(temporar, "date", "ro.zulvo.ziri");
    m.mediu = {
      ...process.env,
      DISPLAY: x.display,
      HOME: temporar,
      XDG_DATA_HOME: join(temporar, "date"),
      XDG_CACHE_HOME: join(temporar, "cache"),
      XDG_CONFIG_HOME: join(temporar, "config"),
      XDG_RUNTIME_DIR: temporar,
      SOFTHSM2_CONF: join(temporar, "token", "softhsm2.conf"),
      LD_LIBRARY_PATH: biblioteci,
      NO_AT_BRIDGE: "1",
    };
    // Both make WebKit's screenshots hang.
    delete m.mediu.WEBKIT_DISABLE_COMPOSITING_MODE;
    delete m.mediu.WEBKIT_DISABLE_DMABUF_RENDERER;
    const d = await pornesteDriverul(m.mediu);
    m.procese.push(d.proces);
    m.driver = d.proces.pid;
    // The driver hands the program only the args of browserOptions.
    m.sesiune = await Sesiune.creeaza(
      d.adresa,
      { "webkitgtk:browserOptions": { binary: program, args: ["--automation"] } },
      90_000,
    );
    // WebKit's first snapshot of a view can come back without the page's
    // layers; one taken and dropped here keeps the first step's picture.
    await m.sesiune.captura();
    m.captura = async (pas) => {
      m.pas += 1;
      const fisier = join(capturi, `${nume}-${String(m.pas).padStart(2, "0")}-${pas}.png`);
      writeFileSync(fisier, await m.sesiune.captura());
    };
    return m;
  } catch (e) {
    await m.oprire();
    throw e;
  }
}

export const exista = existsSync;

// The log-in form up to the two-step code confirmed, on the scenario's server.
export async function intraInCont(m) {
  const s = m.sesiune;
  const logo = await s.gaseste("#logo");
  for (let i = 0; i < 10; i++) await s.clic(logo);
  await s.scrie(await s.gaseste("#server"), m.server);
  await s.scrie(await s.gaseste("#email"), "parinte@exemplu.ro");
  await s.scrie(await s.gaseste("#parola"), "parola-dezvoltare");
  await s.clic(await s.buton("Intră în cont"));
  await s.scrie(await s.gaseste("#cod"), "123456");
  await s.clic(await s.buton("Confirmă codul"));
}
