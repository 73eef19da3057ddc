// CPU of the real window while each screen waits with nothing happening:
// the program and every process under it (WebKit's web and network
// processes), over 30 s after a 15 s settle (past GTK's 10 s caret-blink
// timeout), under a private Xvfb. The
// screens are reached through WebDriver, as the end-to-end tests do.
//   node repaus_ecrane.mjs <zulvo-ziri> <server-dezvoltare> <pki_proba.sh> [seconds=30]
import { tmpdir } from "node:os";
import { intraInCont, pregateste } from "../../tests/e2e/mediu.mjs";
import { asteapta } from "../../tests/e2e/webdriver.mjs";
import { subarbore } from "../proc.mjs";

const [program, server, scriptToken, secunde = "30"] = process.argv.slice(2);
async function masoara(m, ecran) {
  await asteapta(15_000);
  const inainte = subarbore(m.driver);
  const t0 = Date.now();
  await asteapta(Number(secunde) * 1000);
  const dupa = subarbore(m.driver);
  const durata = (Date.now() - t0) / 1000;
  let cpu = 0;
  const pe = [];
  for (const [pid, t] of dupa) {
    const d = t.cpu - (inainte.get(pid)?.cpu ?? 0);
    cpu += d;
    if (d > 0) pe.push(`${t.nume} ${((100 * d) / durata).toFixed(2)}`);
  }
  console.log(`${ecran.padEnd(20)} ${((100 * cpu) / durata).toFixed(2).padStart(6)} % of a core  (${pe.join(", ")})`);
}

const m = await pregateste({ program, server, scriptToken, capturi: tmpdir(), nume: "repaus" });
const s = m.sesiune;
try {
  await s.gaseste("#confirmare", { ms: 60_000 });
  await masoara(m, "first-start PIN");
  await s.scrie(await s.gaseste("#pin"), "4821");
  await s.scrie(await s.gaseste("#confirmare"), "4821");
  await s.clic(await s.buton("Setează PIN-ul"));
  await s.gaseste("#email");
  await masoara(m, "log-in");
  await intraInCont(m);
  await s.clic(await s.buton("Sincronizează"));
  await s.gaseste("tbody tr[data-id]");
  await masoara(m, "documents");
  for (const [sectiune, ecran] of [["teanc", "scanned stack"], ["token", "token"], ["setari", "settings"]]) {
    await s.clic(await s.gaseste(`button[data-sectiune=${sectiune}]`));
    await masoara(m, ecran);
  }
  await s.clic(await s.buton("Blochează"));
  await s.gaseste("#pin");
  await masoara(m, "unlock PIN");
} finally {
  await m.oprire();
}
