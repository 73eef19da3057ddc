import { useEffect, useRef } from "react";
import { atinge } from "./comenzi.js";

const PAUZA_ATINGE_MS = 5000;
const EVENIMENTE_ACTIVITATE = ["mousedown", "keydown", "wheel", "touchstart"];

// While the application is unlocked, the user's activity puts the
// automatic lock off, at most once every few seconds.
export function useActivitate(descuiat, ceas) {
  // Survives locking and unlocking: only the time since the last ping counts.
  const ultimaAtingere = useRef(0);

  useEffect(() => {
    if (!descuiat) return undefined;
    const laActivitate = () => {
      const acum = Date.now();
      if (acum - ultimaAtingere.current < PAUZA_ATINGE_MS) return;
      ultimaAtingere.current = acum;
      atinge().then(
        (ramase) => ceas.seteaza(ramase),
        () => {},
      );
    };
    for (const ev of EVENIMENTE_ACTIVITATE) window.addEventListener(ev, laActivitate, { passive: true });
    return () => {
      for (const ev of EVENIMENTE_ACTIVITATE) window.removeEventListener(ev, laActivitate, { passive: true });
    };
  }, [descuiat, ceas]);
}
