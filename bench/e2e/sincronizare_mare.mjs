// A large account's first sync in the real program, in its own window, driven
// by WebDriver against the development server listing N documents: the time
// from the click on "Sincronizează" to the first frame that shows the synced
// rows, and the peak rise of resident memory of the program and of its web
// processes over that time and a few seconds after (each process's peak is
// reset before the click).
//   node bench/e2e/sincronizare_mare.mjs <zulvo-ziri> <server-dezvoltare> <pki_proba.sh> [N=20000]
import { writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { pregateste } from "../../tests/e2e/mediu.mjs";
import { inCont, kib, procese } from "./procese.mjs";
import { asteapta } from "../../tests/e2e/webdriver.mjs";

const [program, server, scriptToken, n = "20000"] = process.argv.slice(2);

const m = await pregateste({ program, server, scriptToken, capturi: tmpdir(), nume: "sincronizare-mare", argumenteServer: ["--documente", n] });
const s = m.sesiune;
try {
  await inCont(m);
  const buton = await s.buton("Sincronizează", 30_000);
  await asteapta(2000);

  const { programul, web } = procese(m.driver);
  const toate = [programul, ...web];
  const inainte = new Map(toate.map((p) => [p, kib(p, "VmRSS")]));
  for (const p of toate) writeFileSync(`/proc/${p}/clear_refs`, "5");
  // The page notes the wall-clock time of the first frame with rows.
  await s.executa(`
    window.__randuri = null;
    const bucla = () => {
      if (document.querySelector("tbody tr[data-id]")) {
        setTimeout(() => (window.__randuri = Date.now()), 0);
        return;
      }
      requestAnimationFrame(bucla);
    };
    requestAnimationFrame(bucla);`);
  const start = Date.now();
  await s.clic(buton);
  const randuri = await s.panaCand(() => s.executa("return window.__randuri;"), 120_000, "the synced rows");
  await asteapta(5000);
  const crestere = (pids) => pids.reduce((t, p) => t + kib(p, "VmHWM") - inainte.get(p), 0) / 1024;
  const dupa = (pids) => pids.map((p) => Math.round(kib(p, "VmRSS") / 1024));
  console.log(JSON.stringify({
    documente: Number(n),
    ms_clic_pana_la_randuri: randuri - start,
    program_varf_MiB: crestere([programul]),
    web_varf_MiB: crestere(web),
    web_MiB_fiecare: dupa(web),
    // Once the collector has run and given its pages back.
    web_MiB_dupa_30_s: await asteapta(25_000).then(() => dupa(web)),
    randuri_in_pagina: await s.executa(`return document.querySelectorAll("tbody tr[data-id]").length;`),
  }));
} finally {
  await m.oprire();
}
