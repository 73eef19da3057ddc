// The hidden server field of the log-in screen opens after ten quick clicks
// on the logo; a pause longer than 1.5 s starts a new run at 1.
export const CLICURI_SERVER = 10;
export const PAUZA_CLICURI_MS = 1500;

export function numaraClic(contor, acum) {
  return { numar: acum - contor.ultimul > PAUZA_CLICURI_MS ? 1 : contor.numar + 1, ultimul: acum };
}
