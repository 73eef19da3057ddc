import { describe, expect, it } from "vitest";
import { doarCifre, formatDimensiune, formatMarime, formatTimpRamas, intervalePagini } from "../src/formatare.js";
import { numaraClic } from "../src/contorClicuri.js";

describe("formatTimpRamas", () => {
  it.each([
    [null, "—"],
    [undefined, "—"],
    [0, "0:00"],
    [5, "0:05"],
    [60, "1:00"],
    [61, "1:01"],
    [299, "4:59"],
    [7200, "120:00"],
  ])("%s s gives %s", (secunde, text) => expect(formatTimpRamas(secunde)).toBe(text));
});

describe("formatMarime", () => {
  it.each([
    [1, "1 o"],
    [1023, "1023 o"],
    [1024, "1 KB"],
    [1535, "1 KB"],
    [1536, "2 KB"],
    [1048575, "1024 KB"],
    [1048576, "1.0 MB"],
    [1572864, "1.5 MB"],
    [10485760, "10.0 MB"],
  ])("%i bytes give %s", (octeti, text) => expect(formatMarime(octeti)).toBe(text));
});

describe("formatDimensiune", () => {
  it.each([
    [0, ""],
    [undefined, ""],
    [511, "0 KB"],
    [512, "1 KB"],
    [1535, "1 KB"],
    [1048064, "1024 KB"],
    [1048575, "1024 KB"],
    [1048576, "1.0 MB"],
    [1572864, "1.5 MB"],
  ])("%s bytes give %j", (octeti, text) => expect(formatDimensiune(octeti)).toBe(text));
});

describe("intervalePagini", () => {
  it.each([
    [[], "—"],
    [undefined, "—"],
    [[4], "4"],
    [[2, 3, 4], "2-4"],
    [[9, 1], "1, 9"],
    [[7, 1, 2, 3, 5], "1-3, 5, 7"],
    [[10, 2, 11, 1], "1-2, 10-11"],
  ])("%j gives %s", (pagini, text) => expect(intervalePagini(pagini)).toBe(text));

  it("leaves the list given in its order", () => {
    const pagini = [3, 1, 2];
    intervalePagini(pagini);
    expect(pagini).toEqual([3, 1, 2]);
  });
});

describe("doarCifre", () => {
  it.each([
    ["12a3 4", 12, "1234"],
    ["123456789012345", 12, "123456789012"],
    ["١٢٣4", 12, "4"],
    ["12-34-56-78-9", 8, "12345678"],
    ["", 12, ""],
  ])("%j cut to %i gives %j", (text, maxim, rezultat) => expect(doarCifre(text, maxim)).toBe(rezultat));
});

describe("numaraClic", () => {
  // Clicks as gaps in ms after the one before; the first comes at 100 000.
  const dupa = (pauze) =>
    pauze.reduce((c, p, i) => numaraClic(c, i === 0 ? 100000 : c.ultimul + p), { numar: 0, ultimul: 0 });
  it.each([
    ["ten quick clicks", Array(10).fill(200), 10],
    ["a gap of exactly 1500 ms continues", [0, ...Array(9).fill(1500)], 10],
    ["nine quick, a pause, one", [...Array(9).fill(100), 1501], 1],
    ["the first click starts a run", [0], 1],
  ])("%s", (_, pauze, numar) => expect(dupa(pauze).numar).toBe(numar));
});
