// The seconds left before the automatic lock, held outside the page's
// state: the poll answers every second, and only the countdown that shows
// them should render again, not the whole screen under it.
export function creeazaCeas() {
  let secunde = null;
  const abonati = new Set();
  return {
    citeste: () => secunde,
    seteaza(nou) {
      const valoare = nou ?? null;
      if (valoare === secunde) return;
      secunde = valoare;
      for (const f of abonati) f();
    },
    aboneaza(f) {
      abonati.add(f);
      return () => abonati.delete(f);
    },
  };
}
