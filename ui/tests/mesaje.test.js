import { describe, expect, it } from "vitest";
import {
  mesajInceputSemnare,
  mesajRezultatSemnare,
  mesajRezultatTrimitere,
  mesajSincronizare,
  rezultatDetectare,
  subtitluDialogToken,
} from "../src/mesaje.js";

describe("mesajRezultatSemnare", () => {
  it.each([
    [{ semnate: 3, esuate: 0, mesaje: [] }, "succes", "3 documente semnate și trimise."],
    [{ semnate: 1, esuate: 0, mesaje: [] }, "succes", "1 document semnat și trimis."],
    [{ semnate: 3, esuate: 2, mesaje: ["a: x", "b: y"] }, "info", "3 trimise, 2 cu probleme: a: x · b: y"],
    [{ semnate: 0, esuate: 2, mesaje: ["a: x", "b: y"] }, "eroare", "0 trimise, 2 cu probleme: a: x · b: y"],
    [{ semnate: 0, esuate: 5, mesaje: ["1", "2", "3", "4", "5"] }, "eroare", "0 trimise, 5 cu probleme: 1 · 2 · 3"],
  ])("%j", (r, fel, text) => expect(mesajRezultatSemnare(r)).toEqual({ fel, text }));
});

describe("mesajRezultatTrimitere", () => {
  it.each([
    [
      { trimise: 3, esuate: 0, mesaje: [], mutat_in: "/s/trimise/t.pdf" },
      "succes",
      "3 documente trimise, teancul a fost mutat în „trimise\".",
    ],
    [{ trimise: 1, esuate: 0, mesaje: [], mutat_in: null }, "succes", "1 document trimis."],
    [
      { trimise: 2, esuate: 1, mesaje: ["CERE ABC123: refuzat"], mutat_in: null },
      "eroare",
      "2 documente trimise, 1 eșuat. CERE ABC123: refuzat",
    ],
    [
      { trimise: 0, esuate: 2, mesaje: ["A 1: x", "B 2: y"], mutat_in: null },
      "eroare",
      "2 eșuate. A 1: x · B 2: y",
    ],
  ])("%j", (r, fel, text) => expect(mesajRezultatTrimitere(r)).toEqual({ fel, text }));
});

it.each([
  [0, "Nu au apărut documente noi."],
  [1, "1 documente noi de semnat."],
  [7, "7 documente noi de semnat."],
])("sync answering %i", (n, text) => expect(mesajSincronizare(n)).toEqual({ fel: "succes", text }));

it.each([
  [1, "Se semnează 1 document…"],
  [4, "Se semnează 4 documente…"],
])("start of a run of %i", (n, text) => expect(mesajInceputSemnare(n).text).toBe(text));

it.each([
  [0, "Alegeți tokenul și certificatul cu care veți semna."],
  [1, "Un document așteaptă semnarea. Alegeți certificatul și continuăm."],
  [3, "3 documente așteaptă semnarea. Alegeți certificatul și continuăm."],
])("token dialog subtitle for %i", (n, text) => expect(subtitluDialogToken(n)).toBe(text));

describe("rezultatDetectare", () => {
  const token = (slot, eticheta = "") => ({ slot, eticheta, fabricant: "F", serie: "S" });
  it.each([
    {
      caz: "no driver",
      drivere: [],
      alegere: null,
      fel: "eroare",
      text: "Nu am găsit niciun driver de token. Instalați aplicația furnizorului (pentru DigiSign: SafeNet Authentication Client).",
    },
    {
      caz: "drivers without tokens",
      drivere: [{ furnizor: "A", cale: "/a", tokenuri: [], eroare: "x" }],
      alegere: null,
      fel: "info",
      text: "Driverul e instalat, dar nu văd niciun token introdus. Introduceți tokenul în USB și căutați din nou.",
    },
    {
      caz: "an empty label names the provider",
      drivere: [{ furnizor: "DigiSign", cale: "/d", tokenuri: [token(3)], eroare: null }],
      alegere: { cale: "/d", furnizor: "DigiSign", slot: 3 },
      fel: "succes",
      text: "Token găsit: DigiSign. Introduceți PIN-ul tokenului.",
    },
    {
      caz: "the first driver with a token, its first token",
      drivere: [
        { furnizor: "A", cale: "/a", tokenuri: [], eroare: null },
        { furnizor: "B", cale: "/b", tokenuri: [token(7, "Semnătura"), token(8, "Alt")], eroare: null },
      ],
      alegere: { cale: "/b", furnizor: "B", slot: 7 },
      fel: "succes",
      text: "Token găsit: Semnătura. Introduceți PIN-ul tokenului.",
    },
  ])("$caz", ({ drivere, alegere, fel, text }) =>
    expect(rezultatDetectare(drivere)).toEqual({ alegere, mesaj: { fel, text } }),
  );
});
