// The documents list: status badges, type chips, search and the detail
// line of a row. Pure functions over `Document` records.
import { formatMarime } from "./formatare.js";
import { pliaza } from "./pliere.js";

export const insigneStare = {
  de_semnat: { text: "de semnat", clasa: "bg-amber-100 text-amber-800" },
  acceptat: { text: "acceptat", clasa: "bg-zulvo-50 text-zulvo-700" },
  semnat_local: { text: "semnat, se retrimite", clasa: "bg-zulvo-50 text-zulvo-700" },
  trimis: { text: "semnat și trimis", clasa: "bg-green-100 text-green-800" },
  eroare: { text: "eroare", clasa: "bg-red-100 text-red-800" },
};

export function insigna(stare) {
  return Object.hasOwn(insigneStare, stare) ? insigneStare[stare] : insigneStare.de_semnat;
}

// No option lists the documents in error alone; they show under "Toate".
export const filtreStare = [
  { valoare: "de_semnat", eticheta: "De citit" },
  { valoare: "acceptat", eticheta: "Acceptate" },
  { valoare: "semnat_local", eticheta: "Semnate, netrimise" },
  { valoare: "trimis", eticheta: "Semnate și trimise" },
  { valoare: "toate", eticheta: "Toate" },
];

export const cheieTip = (d) => (d.tip ? d.tip : "altul");

const colatie = new Intl.Collator("ro");

// One chip per type key, labelled by its first document; sorted by label
// with the Romanian collation (the sort is stable for equal labels).
export function chipuriTip(documente) {
  const dupaCod = new Map();
  for (const d of documente) {
    const cod = cheieTip(d);
    let chip = dupaCod.get(cod);
    if (!chip) {
      chip = { cod, eticheta: d.tip_eticheta ? d.tip_eticheta : cod, cate: 0 };
      dupaCod.set(cod, chip);
    }
    chip.cate += 1;
  }
  return [...dupaCod.values()].sort((a, b) => colatie.compare(a.eticheta, b.eticheta));
}

// Each record's searched fields, folded at its first search and kept while
// the record lives: folding was most of a keystroke's time over a long list.
const pliate = new WeakMap();

function campuriPliate(d) {
  let campuri = pliate.get(d);
  if (campuri === undefined) {
    campuri = [d.copil, d.scoala, d.titlu, d.numar]
      .filter((camp) => typeof camp === "string" && camp !== "")
      .map(pliaza);
    pliate.set(d, campuri);
  }
  return campuri;
}

// Search is a substring test over the folded texts (pliaza): no locale
// rules; the type label, date and status are not searched.
export function documenteVizibile(documente, cautare, tipAles) {
  const q = pliaza(cautare.trim());
  return documente.filter((d) => {
    if (tipAles !== "toate" && cheieTip(d) !== tipAles) return false;
    if (q === "") return true;
    return campuriPliate(d).some((camp) => camp.includes(q));
  });
}

// The fields whose values repeat down a long list (a day's date too).
const CAMPURI_COMUNE = ["tip", "tip_eticheta", "scoala", "data", "stare", "mime"];

// The list with each repeated value of those fields held once: the engine
// keeps a string per occurrence that it parsed, and a list of thousands holds
// the same school and state thousands of times. The records change in place.
export function cuValoriComune(documente) {
  const comune = new Map();
  for (const d of documente)
    for (const camp of CAMPURI_COMUNE) {
      const v = d[camp];
      if (typeof v !== "string") continue;
      const unic = comune.get(v);
      if (unic === undefined) comune.set(v, v);
      else d[camp] = unic;
    }
  return documente;
}

// "nr. 12 · 03.02.2026 · 2 KB"; the size keeps its separator even alone.
export function detaliiDocument(d) {
  let text = "";
  if (d.numar) text += `nr. ${d.numar}`;
  if (d.numar && d.data) text += " · ";
  if (d.data) text += d.data;
  if (d.marime) text += ` · ${formatMarime(d.marime)}`;
  return text;
}
