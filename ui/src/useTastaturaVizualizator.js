import { useEffect, useRef } from "react";

// Keys typed into a field (the token PIN of a dialog above the viewer) are
// the field's, not the viewer's.
const inCamp = (tinta) => tinta instanceof Element && tinta.closest("input, textarea, select") !== null;

// The viewer keeps the keyboard: `laTasta`, this render's, gets the keys of
// the whole window while the viewer lives, and the focus is taken back from
// the PDF frame when the frame takes it by itself. `radacina` is for the
// viewer's own element; `laPesteCadru` hears whether the pointer is over
// the frame.
export function useTastaturaVizualizator(laTasta) {
  // The key listener lives as long as the viewer; it reads the current
  // render's moves through this.
  const taste = useRef(null);
  useEffect(() => {
    taste.current = (e) => {
      if (!inCamp(e.target)) laTasta(e);
    };
  });
  useEffect(() => {
    const laTastaFerestrei = (e) => taste.current?.(e);
    window.addEventListener("keydown", laTastaFerestrei);
    return () => window.removeEventListener("keydown", laTastaFerestrei);
  }, []);

  // The PDF frame may take the focus by itself when it lays the document
  // out (Chromium's viewer does), and the arrows would stop stepping. The
  // focus is taken back unless the pointer is over the frame: then the
  // user has clicked into the document to scroll it.
  const radacina = useRef(null);
  const pesteCadru = useRef(false);
  useEffect(() => {
    const laBlur = () =>
      setTimeout(() => {
        const activ = window.document.activeElement;
        if (activ instanceof HTMLIFrameElement && radacina.current?.contains(activ) && !pesteCadru.current)
          radacina.current.focus();
      });
    window.addEventListener("blur", laBlur);
    return () => window.removeEventListener("blur", laBlur);
  }, []);

  const laPesteCadru = (da) => {
    pesteCadru.current = da;
  };
  return { radacina, laPesteCadru };
}
