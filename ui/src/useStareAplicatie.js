import { useCallback, useEffect, useRef, useState } from "react";
import { creeazaCeas } from "./ceasBlocare.js";
import { blocheaza, stareAplicatie } from "./comenzi.js";
import { EROARE_NECUNOSCUTA } from "./eroareComanda.js";

const PERIOADA_STARE_MS = 1000;

export const MESAJ_BLOCAT = { fel: "info", text: "Sesiunea a expirat. Introduceți PIN-ul." };
export const MESAJ_NEAUTENTIFICAT = {
  fel: "info",
  text: "Sesiunea pe serverul ZULVO a expirat. Autentificați-vă din nou ca să continuați.",
};
export const MESAJ_BLOCARE_AUTOMATA = {
  fel: "info",
  text: "Aplicația s-a blocat din lipsă de activitate. Introduceți PIN-ul.",
};

// The application's state as the back end tells it, the banner, and the
// lock's countdown: read when the page opens and after every change, and
// polled for the automatic lock while the application is unlocked.
export function useStareAplicatie() {
  const [stare, setStare] = useState(null);
  const [mesaj, setMesaj] = useState(null);
  const [ceas] = useState(creeazaCeas);

  // Counts the refreshes (and lock requests) begun: a poll answer that
  // crosses one is stale, and must not call a lock asked for (the lock
  // button, the log-out) an automatic one.
  const cereriStare = useRef(0);

  const reincarcaStarea = useCallback(async () => {
    cereriStare.current += 1;
    try {
      const raspuns = await stareAplicatie();
      setStare(raspuns);
      ceas.seteaza(raspuns?.secunde_ramase);
      return raspuns;
    } catch (e) {
      setMesaj({ fel: "eroare", text: e.message });
      return undefined;
    }
  }, [ceas]);

  // The info texts are set after the refresh so that they replace whatever
  // message the refresh itself may have set.
  const trateazaEroarea = useCallback(
    async (e) => {
      if (e?.blocat) {
        await reincarcaStarea();
        setMesaj(MESAJ_BLOCAT);
      } else if (e?.neautentificat) {
        await reincarcaStarea();
        setMesaj(MESAJ_NEAUTENTIFICAT);
      } else {
        setMesaj({ fel: "eroare", text: e?.message || EROARE_NECUNOSCUTA });
      }
    },
    [reincarcaStarea],
  );

  const onReusit = useCallback(async () => {
    setMesaj(null);
    await reincarcaStarea();
  }, [reincarcaStarea]);

  const onBlocheaza = useCallback(async () => {
    cereriStare.current += 1;
    try {
      await blocheaza();
    } catch {
      // blocheaza has no failure of its own; the refresh shows the truth.
    }
    await reincarcaStarea();
  }, [reincarcaStarea]);

  useEffect(() => {
    // The state is set when the answer arrives, not during the effect.
    // eslint-disable-next-line react-hooks/set-state-in-effect
    reincarcaStarea();
  }, [reincarcaStarea]);

  const descuiat = stare?.descuiat === true;

  // Only changes of the lock reach the page through the poll; the rest of
  // the state waits for the next refresh.
  useEffect(() => {
    if (!descuiat) return undefined;
    const sondaj = setInterval(() => {
      const cerere = cereriStare.current;
      stareAplicatie().then(
        (raspuns) => {
          ceas.seteaza(raspuns?.secunde_ramase);
          if (cerere !== cereriStare.current) return;
          if (raspuns && raspuns.descuiat === false) {
            setStare(raspuns);
            setMesaj(MESAJ_BLOCARE_AUTOMATA);
          }
        },
        () => {},
      );
    }, PERIOADA_STARE_MS);
    return () => clearInterval(sondaj);
  }, [descuiat, ceas]);

  return { stare, mesaj, setMesaj, ceas, reincarcaStarea, trateazaEroarea, onReusit, onBlocheaza };
}
