// A scanned stack made for the test: one page per piece-code page, each a
// grey image with the code's QR symbol, in a PDF of our own.
import { execFileSync } from "node:child_process";
import { writeFileSync } from "node:fs";
import { deflateSync } from "node:zlib";

// The symbol's modules, read from qrencode's text picture ("##" is dark).
function module(text) {
  const linii = execFileSync("qrencode", ["-t", "ASCII", "-m", "4", text], { encoding: "utf8" })
    .split("\n")
    .filter((l) => l.length > 0);
  return linii.map((l) => Array.from({ length: l.length / 2 }, (_, i) => l[2 * i] === "#"));
}

// A4 at 100 dpi: 827 x 1169 grey pixels, the symbol in the top right corner.
function pagina(cod) {
  const L = 827, H = 1169, pas = 6;
  const pixeli = Buffer.alloc(L * H, 255);
  const m = module(cod);
  const x0 = L - m[0].length * pas - 40, y0 = 40;
  m.forEach((rand, y) =>
    rand.forEach((negru, x) => {
      if (!negru) return;
      for (let dy = 0; dy < pas; dy++) pixeli.fill(0, (y0 + y * pas + dy) * L + x0 + x * pas, (y0 + y * pas + dy) * L + x0 + (x + 1) * pas);
    }),
  );
  // Some "text" lines, so the page is not only the symbol.
  for (let r = 0; r < 20; r++) pixeli.fill(90, (300 + r * 30) * L + 80, (300 + r * 30) * L + 700);
  return { L, H, date: deflateSync(pixeli) };
}

export function scrieTeanc(cale, coduri) {
  const obiecte = [];
  const adauga = (corp) => obiecte.push(corp) && obiecte.length;
  const catalog = adauga(null);
  const pagini = adauga(null);
  const copii = [];
  for (const cod of coduri) {
    const p = pagina(cod);
    const imagine = adauga(
      Buffer.concat([
        Buffer.from(`<< /Type /XObject /Subtype /Image /Width ${p.L} /Height ${p.H} /ColorSpace /DeviceGray ` +
          `/BitsPerComponent 8 /Filter /FlateDecode /Length ${p.date.length} >>\nstream\n`),
        p.date,
        Buffer.from("\nendstream"),
      ]),
    );
    const desen = Buffer.from(`q 595 0 0 842 0 0 cm /Im0 Do Q`);
    const continut = adauga(Buffer.concat([Buffer.from(`<< /Length ${desen.length} >>\nstream\n`), desen, Buffer.from("\nendstream")]));
    copii.push(
      adauga(
        Buffer.from(`<< /Type /Page /Parent ${pagini} 0 R /MediaBox [0 0 595 842] ` +
          `/Resources << /XObject << /Im0 ${imagine} 0 R >> >> /Contents ${continut} 0 R >>`),
      ),
    );
  }
  obiecte[catalog - 1] = Buffer.from(`<< /Type /Catalog /Pages ${pagini} 0 R >>`);
  obiecte[pagini - 1] = Buffer.from(`<< /Type /Pages /Kids [${copii.map((c) => `${c} 0 R`).join(" ")}] /Count ${copii.length} >>`);

  const parti = [Buffer.from("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n", "latin1")];
  let pozitie = parti[0].length;
  const pozitii = [];
  obiecte.forEach((corp, i) => {
    pozitii.push(pozitie);
    const b = Buffer.concat([Buffer.from(`${i + 1} 0 obj\n`), corp, Buffer.from("\nendobj\n")]);
    parti.push(b);
    pozitie += b.length;
  });
  const xref = [`xref\n0 ${obiecte.length + 1}\n0000000000 65535 f \n`, ...pozitii.map((p) => `${String(p).padStart(10, "0")} 00000 n \n`)].join("");
  parti.push(Buffer.from(`${xref}trailer\n<< /Size ${obiecte.length + 1} /Root ${catalog} 0 R >>\nstartxref\n${pozitie}\n%%EOF\n`));
  writeFileSync(cale, Buffer.concat(parti));
}
