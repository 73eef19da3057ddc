// The caret of a focused field: drawn, and steady while nobody types (a
// blinking one repaints the window twice a second for as long as the
// screen waits).
import assert from "node:assert/strict";
import { createHash } from "node:crypto";
import { citestePng } from "./png.mjs";
import { asteapta } from "./webdriver.mjs";

const MARGINE = 8; // CSS pixels inside the field's box: past its border and focus ring

// The inside of the field in a screenshot: how many of its pixels are dark,
// and a digest of all of them to compare pictures by.
async function interior(s, cutie) {
  const png = citestePng(await s.captura());
  const [x0, y0, x1, y1] = cutie;
  let intunecati = 0;
  const toti = [];
  for (let y = y0; y < y1; y++)
    for (let x = x0; x < x1; x++) {
      const [r, g, b] = png.pixel(x, y);
      if (r + g + b < 384) intunecati++;
      toti.push(r, g, b);
    }
  return { intunecati, semnatura: createHash("sha256").update(Buffer.from(toti)).digest("hex") };
}

// `selector` names an empty text field on a screen where nothing else moves.
export async function verificaCaretul(s, selector) {
  const camp = await s.gaseste(selector, { ms: 60_000 });
  await s.clic(camp);
  const cutie = await s.executa(
    `const r = document.querySelector(${JSON.stringify(selector)}).getBoundingClientRect();
     const d = devicePixelRatio, m = ${MARGINE};
     return [r.left + m, r.top + m, r.right - m, r.bottom - m].map((v) => Math.round(v * d));`,
  );
  // The first picture after the click can come before the caret is painted.
  const prima = await s
    .panaCand(async () => {
      const v = await interior(s, cutie);
      return v.intunecati > 0 && v;
    }, 10_000, `a caret in ${selector}`)
    .catch(() => null);
  assert.ok(prima, `the focused field ${selector} shows a caret`);
  // The focus ring and the caret can still be settling in the first
  // pictures: the reference is the first that the next one repeats.
  let baza = prima;
  for (let i = 0; i < 10; i++) {
    await asteapta(350);
    const urmatoarea = await interior(s, cutie);
    if (urmatoarea.semnatura === baza.semnatura) break;
    baza = urmatoarea;
  }
  assert.ok(baza.intunecati > 0, `the focused field ${selector} still shows a caret`);
  // Over more than two of GTK's default 600 ms blink phases.
  const vederi = [baza];
  for (let i = 0; i < 4; i++) {
    await asteapta(350);
    vederi.push(await interior(s, cutie));
  }
  for (const [i, v] of vederi.entries())
    assert.equal(v.semnatura, vederi[0].semnatura, `the caret of ${selector} stays drawn (picture ${i + 1})`);
  await s.executa(`document.querySelector(${JSON.stringify(selector)}).blur();`);
  await asteapta(350);
  assert.equal((await interior(s, cutie)).intunecati, 0, `the field ${selector} without the focus has no caret`);
}
