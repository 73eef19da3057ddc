// Number and page formatting shown by the screens. Pure functions, tested
// by tables.

// Seconds before the automatic lock as m:ss; there is no hour part.
export function formatTimpRamas(secunde) {
  if (secunde == null) return "—";
  const minute = Math.floor(secunde / 60);
  const rest = secunde - minute * 60;
  return `${minute}:${String(rest).padStart(2, "0")}`;
}

// Size of a document of the list; the caller shows nothing for 0.
export function formatMarime(octeti) {
  if (octeti < 1024) return `${octeti} o`;
  if (octeti < 1048576) return `${Math.round(octeti / 1024)} KB`;
  return `${(octeti / 1048576).toFixed(1)} MB`;
}

// Size of a scanned file: no unit below KB, and nothing for 0 or none.
export function formatDimensiune(octeti) {
  if (!octeti) return "";
  if (octeti < 1048576) return `${Math.round(octeti / 1024)} KB`;
  return `${(octeti / 1048576).toFixed(1)} MB`;
}

// Stack pages as runs: 7, 1, 2, 3, 5 give "1-3, 5, 7". The list given is
// not reordered.
export function intervalePagini(pagini) {
  if (!pagini || pagini.length === 0) return "—";
  const ordonate = [...pagini].sort((a, b) => a - b);
  const serii = [];
  let inceput = ordonate[0];
  let ultima = ordonate[0];
  const inchide = () => serii.push(inceput === ultima ? `${inceput}` : `${inceput}-${ultima}`);
  for (const p of ordonate.slice(1)) {
    if (p === ultima + 1) {
      ultima = p;
    } else {
      inchide();
      inceput = ultima = p;
    }
  }
  inchide();
  return serii.join(", ");
}

// What a PIN or code field keeps of what was typed or pasted.
export function doarCifre(text, maxim) {
  return String(text ?? "").replace(/[^0-9]/g, "").slice(0, maxim);
}
