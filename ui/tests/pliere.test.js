import { describe, expect, it } from "vitest";
import { pliaza } from "../src/pliere.js";

describe("pliaza", () => {
  it.each([
    ["ă â î ș ț", "a a i s t"],
    ["Ă Â Î Ș Ț", "a a i s t"],
    // The cedilla forms old keyboards still type.
    ["ş ţ Ş Ţ", "s t s t"],
    ["Școala Gimnazială", "scoala gimnaziala"],
    ["TÂRGU-MUREȘ", "targu-mures"],
    // Letters typed as a base letter and a combining mark fold the same.
    ["s\u0326 t\u0327 a\u0306", "s t a"],
    ["Szőcs Éva", "szocs eva"],
    ["nr. 12/2026", "nr. 12/2026"],
    ["", ""],
  ])("%j → %j", (text, asteptat) => expect(pliaza(text)).toBe(asteptat));

});
