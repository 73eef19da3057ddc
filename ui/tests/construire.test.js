import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { construieste } from "./construieste.js";

// The executable embeds what the build writes and pins the script by its
// hash under a strict content security policy; these checks guard the
// shape it relies on.
const temporar = mkdtempSync(join(tmpdir(), "ziri-ui-"));

let prima, html, css;
beforeAll(() => {
  prima = construieste(join(temporar, "a"));
  html = readFileSync(join(temporar, "a", "index.html"), "utf8");
  const foaie = prima.find((f) => f.endsWith(".css"));
  css = foaie ? readFileSync(join(temporar, "a", foaie), "utf8") : "";
}, 120_000);

afterAll(() => rmSync(temporar, { recursive: true, force: true }));

describe("the built page files", () => {
  it("are exactly the page, one hashed module script and one hashed stylesheet", () => {
    expect(prima).toHaveLength(3);
    expect(prima).toContain("index.html");
    expect(prima.filter((f) => /^assets\/index-[A-Za-z0-9_-]{8}\.js$/.test(f))).toHaveLength(1);
    expect(prima.filter((f) => /^assets\/index-[A-Za-z0-9_-]{8}\.css$/.test(f))).toHaveLength(1);
  });

  it("the page refers to both by their keys, with crossorigin, and holds nothing inline", () => {
    const script = prima.find((f) => f.endsWith(".js"));
    const foaie = prima.find((f) => f.endsWith(".css"));
    const scripturi = [...html.matchAll(/<script\b[^>]*>/g)].map((m) => m[0]);
    expect(scripturi).toEqual([`<script type="module" crossorigin src="/${script}">`]);
    expect(html).toContain(`<link rel="stylesheet" crossorigin href="/${foaie}">`);
    expect(html).toMatch(/<script\b[^>]*><\/script>/);
    expect(html).not.toMatch(/<style\b/i);
    expect(html).not.toMatch(/\sstyle=/i);
    expect(html).not.toMatch(/\son[a-z]+=/i);
    expect(html).not.toMatch(/modulepreload/);
  });

  it("the page is the entry document of the window", () => {
    expect(html).toMatch(/^<!doctype html>/i);
    expect(html).toContain('<html lang="ro">');
    expect(html).toContain('<meta charset="UTF-8" />');
    expect(html).toContain('<meta name="viewport" content="width=device-width, initial-scale=1.0" />');
    expect(html).toContain("<title>ZULVO Ziri</title>");
    expect(html).toMatch(/<body class="bg-slate-100">\s*<div id="root"><\/div>\s*<\/body>/);
  });

  it("the stylesheet carries the component classes and the product palette", () => {
    for (const clasa of ["card", "camp", "eticheta", "buton", "buton-principal", "buton-sters", "buton-rosu"]) {
      expect(css, clasa).toMatch(new RegExp(`\\.${clasa}[{:,]`));
    }
    // zulvo 500 and 600 reach the stylesheet through buton-principal.
    expect(css).toContain("rgb(43 108 176");
    expect(css).toContain("rgb(36 90 148");
    expect(css).toMatch(/html\{font-family:("Segoe UI"|Segoe UI),system-ui,sans-serif\}/);
  });

  it("a second build gives the same bytes", () => {
    const a = join(temporar, "a");
    const b = join(temporar, "b");
    expect(construieste(b)).toEqual(prima);
    for (const f of prima) {
      expect(readFileSync(join(b, f)).equals(readFileSync(join(a, f))), f).toBe(true);
    }
  }, 120_000);
});
