import { describe, expect, it } from "vitest";
import { chipuriTip, cuValoriComune, detaliiDocument, documenteVizibile, insigna } from "../src/documente.js";

const doc = (id, campuri = {}) => ({
  id,
  tip: "",
  tip_eticheta: "",
  titlu: `Titlu ${id}`,
  copil: "",
  scoala: "",
  numar: null,
  data: null,
  marime: 0,
  stare: "de_semnat",
  mesaj_eroare: null,
  ...campuri,
});

describe("chipuriTip", () => {
  it.each([
    {
      caz: "one type gives one chip",
      lista: [doc("a", { tip: "EVAL", tip_eticheta: "Evaluare" }), doc("b", { tip: "EVAL", tip_eticheta: "Evaluare" })],
      chipuri: [{ cod: "EVAL", eticheta: "Evaluare", cate: 2 }],
    },
    {
      caz: "sorted by label",
      lista: [doc("a", { tip: "EVAL", tip_eticheta: "Evaluare" }), doc("b", { tip: "CERE", tip_eticheta: "Cerere" })],
      chipuri: [
        { cod: "CERE", eticheta: "Cerere", cate: 1 },
        { cod: "EVAL", eticheta: "Evaluare", cate: 1 },
      ],
    },
    {
      caz: "Ș sorts after every S",
      lista: [doc("a", { tip: "FS", tip_eticheta: "Șfișă" }), doc("b", { tip: "SZ", tip_eticheta: "Szz" })],
      chipuri: [
        { cod: "SZ", eticheta: "Szz", cate: 1 },
        { cod: "FS", eticheta: "Șfișă", cate: 1 },
      ],
    },
    {
      caz: "no type and no label makes altul",
      lista: [doc("a"), doc("b"), doc("c", { tip: "X", tip_eticheta: "" })],
      chipuri: [
        { cod: "altul", eticheta: "altul", cate: 2 },
        { cod: "X", eticheta: "X", cate: 1 },
      ],
    },
    {
      caz: "the first document names the chip",
      lista: [doc("a", { tip: "X", tip_eticheta: "Întâi" }), doc("b", { tip: "X", tip_eticheta: "Apoi" })],
      chipuri: [{ cod: "X", eticheta: "Întâi", cate: 2 }],
    },
  ])("$caz", ({ lista, chipuri }) => expect(chipuriTip(lista)).toEqual(chipuri));
});

describe("documenteVizibile", () => {
  const lista = [
    doc("1", { copil: "Ionescu Maria", scoala: "Școala Gimnazială 3", tip: "EVAL", tip_eticheta: "Evaluare" }),
    doc("2", { copil: "Pop Ana", scoala: "Liceul Teoretic", numar: "A-17", tip: "CERE", tip_eticheta: "Cerere" }),
    doc("3", { copil: "Radu Dan", titlu: "Fișă logopedică" }),
    // Typed with the cedilla letters of old keyboards.
    doc("4", { copil: "Ţuţuianu Ştefan", scoala: "Liceul „Avram Iancu” Târgu Mureş" }),
  ];
  const ids = (v) => v.map((d) => d.id);
  it.each([
    ["", "toate", ["1", "2", "3", "4"]],
    ["  ION  ", "toate", ["1"]],
    // Diacritics folded on both sides, whichever form of ș ț either uses.
    ["scoala", "toate", ["1"]],
    ["  SCOALA gimnaziala ", "toate", ["1"]],
    ["școala", "toate", ["1"]],
    ["fisa", "toate", ["3"]],
    ["tutuianu", "toate", ["4"]],
    ["țuțuianu ștefan", "toate", ["4"]],
    ["targu mures", "toate", ["4"]],
    ["târgu mureș", "toate", ["4"]],
    ["a-17", "toate", ["2"]],
    ["logopedică", "toate", ["3"]],
    ["evaluare", "toate", []],
    ["", "CERE", ["2"]],
    ["", "altul", ["3", "4"]],
    ["pop", "EVAL", []],
  ])("search %j, type %s", (q, tip, asteptat) => expect(ids(documenteVizibile(lista, q, tip))).toEqual(asteptat));
});

describe("detaliiDocument", () => {
  it.each([
    [{ numar: "12", data: "03.02.2026", marime: 2048 }, "nr. 12 · 03.02.2026 · 2 KB"],
    [{ numar: "12", data: null, marime: 0 }, "nr. 12"],
    [{ numar: null, data: "03.02.2026", marime: 0 }, "03.02.2026"],
    [{ numar: null, data: null, marime: 2048 }, " · 2 KB"],
    [{ numar: null, data: null, marime: 0 }, ""],
  ])("%j", (campuri, text) => expect(detaliiDocument(doc("x", campuri))).toBe(text));
});

it("an unknown status shows as de semnat", () => {
  expect(insigna("necunoscut")).toEqual(insigna("de_semnat"));
  expect(insigna("toString").text).toBe("de semnat");
  expect(insigna("trimis").text).toBe("semnat și trimis");
});

describe("cuValoriComune", () => {
  it("changes no value of any record", () => {
    const lista = [
      doc("a", { tip: "ACORD", scoala: "Școala nr. 5", stare: "de_semnat", mime: "application/pdf" }),
      doc("b", { tip: "ACORD", scoala: "Școala nr. 5", stare: "trimis", mime: null, tip_eticheta: 5 }),
      doc("c", { tip: "", scoala: "Școala nr. 5", stare: "de_semnat", titlu: "ACORD" }),
    ];
    const inainte = structuredClone(lista);
    expect(cuValoriComune(lista)).toEqual(inainte);
    expect(cuValoriComune([])).toEqual([]);
  });
});
