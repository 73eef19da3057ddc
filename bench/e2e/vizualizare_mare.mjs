// A large PDF opened in the viewer of the real program in its own window,
// driven by WebDriver against the development server serving MiB-sized
// PDFs: the peak rise of resident memory of the program and of its web
// processes from the click on "Vezi" until the document has been shown
// for a few seconds (each process's peak is reset before the click), the
// first time (fetched from the server) and again (from the local cache).
//   node bench/e2e/vizualizare_mare.mjs <zulvo-ziri> <server-dezvoltare> <pki_proba.sh> [MiB=50]
import { readFileSync, readdirSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { intraInCont, pregateste } from "../../tests/e2e/mediu.mjs";
import { asteapta } from "../../tests/e2e/webdriver.mjs";

const [program, server, scriptToken, mib = "50"] = process.argv.slice(2);
const PIN = "4821";

// The program (the driver's child) and the processes under it, by pid.
function procese(driver) {
  const parinte = new Map();
  const nume = new Map();
  for (const p of readdirSync("/proc")) {
    if (!/^\d+$/.test(p)) continue;
    try {
      const stat = readFileSync(`/proc/${p}/stat`, "utf8");
      parinte.set(Number(p), Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]));
      nume.set(Number(p), stat.slice(stat.indexOf("(") + 1, stat.lastIndexOf(")")));
    } catch {}
  }
  const programul = [...parinte].find(([, pp]) => pp === driver)?.[0];
  const web = [...parinte].filter(([p]) => {
    for (let q = parinte.get(p); q > 1; q = parinte.get(q)) if (q === programul) return nume.get(p).startsWith("WebKitWeb");
    return false;
  });
  return { programul, web: web.map(([p]) => p) };
}

const kib = (pid, camp) => Number(readFileSync(`/proc/${pid}/status`, "utf8").match(new RegExp(`${camp}:\\s+(\\d+)`))[1]);

const m = await pregateste({ program, server, scriptToken, capturi: tmpdir(), nume: "vizualizare-mare", argumenteServer: ["--pdf-mare", mib] });
const s = m.sesiune;
try {
  await s.scrie(await s.gaseste("#pin", { ms: 60_000 }), PIN);
  await s.scrie(await s.gaseste("#confirmare"), PIN);
  await s.clic(await s.buton("Setează PIN-ul"));
  await s.gaseste("#email", { ms: 30_000 });
  await intraInCont(m);
  await s.clic(await s.buton("Sincronizează", 30_000));
  const vezi = await s.panaCand(async () => {
    const b = await s.elemente("//tbody//tr[@data-id]//button[contains(., 'Vezi')]", true);
    return b.length > 0 && b;
  }, 60_000, "the synchronised documents");
  await asteapta(2000);

  // First from the server (fetched, stored, answered), then from the cache.
  for (const road of ["server", "cache"]) {
    const { programul, web } = procese(m.driver);
    const toate = [programul, ...web];
    const inainte = new Map(toate.map((p) => [p, kib(p, "VmRSS")]));
    for (const p of toate) writeFileSync(`/proc/${p}/clear_refs`, "5");
    const start = Date.now();
    await s.clic(vezi[0]);
    await s.panaCand(
      () => s.executa(`return document.querySelector("#vizualizator iframe")?.contentDocument?.contentType === "application/pdf";`),
      120_000,
      "the document in the viewer",
    );
    const aratat = Date.now() - start;
    await asteapta(5000);
    const crestere = (pids) => pids.reduce((t, p) => t + kib(p, "VmHWM") - inainte.get(p), 0) / 1024;
    const program_MiB = crestere([programul]);
    const web_MiB = crestere(web);
    console.log(JSON.stringify({ road, MiB: Number(mib), ms_pana_la_document: aratat, program_MiB, web_MiB,
      program_copii: program_MiB / Number(mib), web_copii: web_MiB / Number(mib) }));
    await s.clic(await s.buton("Închide"));
    await s.panaCand(async () => (await s.elemente("#vizualizator")).length === 0, 20_000, "the viewer to close");
    await asteapta(3000);
  }
} finally {
  await m.oprire();
}
