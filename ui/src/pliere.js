// Romanian users often type without diacritics: "scoala" must find
// "Școala". Text is compared after folding: trimmed by the caller, lower-cased,
// and with the marks of letters taken off (ă â → a, î → i, ș ş → s, ț ţ → t,
// and so for every accented Latin letter), on both sides alike.
const SEMNE = /[\u0300-\u036f]/g;

export function pliaza(text) {
  return text.toLowerCase().normalize("NFD").replace(SEMNE, "").normalize("NFC");
}
