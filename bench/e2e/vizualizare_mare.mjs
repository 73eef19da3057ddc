// A large PDF opened in the viewer of the real program in its own window,
// driven by WebDriver against the development server serving MiB-sized
// PDFs: the peak rise of resident memory of the program and of its web
// processes from the click on "Vezi" until the document has been shown
// for a few seconds (each process's peak is reset before the click), the
// first time (fetched from the server) and again (from the local cache).
//   node bench/e2e/vizualizare_mare.mjs <zulvo-ziri> <server-dezvoltare> <pki_proba.sh> [MiB=50]
import { writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { pregateste } from "../../tests/e2e/mediu.mjs";
import { inCont, kib, procese } from "./procese.mjs";
import { asteapta } from "../../tests/e2e/webdriver.mjs";

const [program, server, scriptToken, mib = "50"] = process.argv.slice(2);

const m = await pregateste({ program, server, scriptToken, capturi: tmpdir(), nume: "vizualizare-mare", argumenteServer: ["--pdf-mare", mib] });
const s = m.sesiune;
try {
  await inCont(m);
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
