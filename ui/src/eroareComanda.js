// How a failed back-end command reaches the screens: one Error whose
// message is the command's own text and two flags for the codes the page
// reacts to. The codes are matched whole, case and all, never trimmed.

export const BLOCAT = "BLOCAT";
export const NEAUTENTIFICAT = "NEAUTENTIFICAT";
export const EROARE_NECUNOSCUTA = "Eroare necunoscută";

// The bridge rejects the program's own commands with a bare text; anything
// else (an Error of the page, a broken bridge) may carry a message or not.
// An empty text is kept as it is: the central handler decides how to show it.
export function textEroare(motiv) {
  if (typeof motiv === "string") return motiv;
  if (motiv != null && typeof motiv.message === "string" && motiv.message !== "") {
    return motiv.message;
  }
  return EROARE_NECUNOSCUTA;
}

export function eroareComanda(motiv) {
  const text = textEroare(motiv);
  const eroare = new Error(text);
  eroare.blocat = text === BLOCAT;
  eroare.neautentificat = text === NEAUTENTIFICAT;
  return eroare;
}
