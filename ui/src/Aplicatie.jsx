import { useCallback, useEffect, useRef, useState } from "react";
import AntetAplicatie from "./AntetAplicatie.jsx";
import CasetaMesaj from "./CasetaMesaj.jsx";
import ConfirmareSemnare from "./ConfirmareSemnare.jsx";
import DialogToken from "./DialogToken.jsx";
import EcranAutentificare from "./EcranAutentificare.jsx";
import EcranPin from "./EcranPin.jsx";
import SectiuneDocumente from "./SectiuneDocumente.jsx";
import SectiuneSetari from "./SectiuneSetari.jsx";
import SectiuneTeanc from "./SectiuneTeanc.jsx";
import SectiuneToken from "./SectiuneToken.jsx";
import { atinge, blocheaza, semneazaDocumente, stareAplicatie } from "./comenzi.js";
import { EROARE_NECUNOSCUTA } from "./eroareComanda.js";
import { mesajCertificatAles, mesajInceputSemnare, mesajRezultatSemnare } from "./mesaje.js";

const PERIOADA_STARE_MS = 1000;
const PAUZA_ATINGE_MS = 5000;
const EVENIMENTE_ACTIVITATE = ["mousedown", "keydown", "wheel", "touchstart"];

export const MESAJ_BLOCAT = { fel: "info", text: "Sesiunea a expirat. Introduceți PIN-ul." };
export const MESAJ_NEAUTENTIFICAT = {
  fel: "info",
  text: "Sesiunea pe serverul ZULVO a expirat. Autentificați-vă din nou ca să continuați.",
};
export const MESAJ_BLOCARE_AUTOMATA = {
  fel: "info",
  text: "Aplicația s-a blocat din lipsă de activitate. Introduceți PIN-ul.",
};

export default function Aplicatie() {
  const [stare, setStare] = useState(null);
  const [mesaj, setMesaj] = useState(null);
  const [sectiune, setSectiune] = useState("documente");
  const [ales, setAles] = useState(null);
  const [secunde, setSecunde] = useState(null);
  const [semnal, setSemnal] = useState(0);
  const [idsCertificat, setIdsCertificat] = useState(null);
  const [idsConfirmare, setIdsConfirmare] = useState(null);
  const [seSemneaza, setSeSemneaza] = useState(false);
  // Survives locking and unlocking: only the time since the last ping counts.
  const ultimaAtingere = useRef(0);

  const onMesaj = useCallback((m) => setMesaj(m ?? null), []);

  const reincarcaStarea = useCallback(async () => {
    try {
      const raspuns = await stareAplicatie();
      setStare(raspuns);
      setSecunde(raspuns?.secunde_ramase ?? null);
      return raspuns;
    } catch (e) {
      setMesaj({ fel: "eroare", text: e.message });
      return undefined;
    }
  }, []);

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
    try {
      await blocheaza();
    } catch {
      // blocheaza has no failure of its own; the refresh shows the truth.
    }
    await reincarcaStarea();
  }, [reincarcaStarea]);

  useEffect(() => {
    reincarcaStarea();
  }, [reincarcaStarea]);

  const descuiat = stare?.descuiat === true;

  // Only changes of the lock reach the page through the poll; the rest of
  // the state waits for the next refresh.
  useEffect(() => {
    if (!descuiat) return undefined;
    const ceas = setInterval(() => {
      stareAplicatie().then(
        (raspuns) => {
          setSecunde(raspuns?.secunde_ramase ?? null);
          if (raspuns && raspuns.descuiat === false) {
            setStare(raspuns);
            setMesaj(MESAJ_BLOCARE_AUTOMATA);
          }
        },
        () => {},
      );
    }, PERIOADA_STARE_MS);
    return () => clearInterval(ceas);
  }, [descuiat]);

  useEffect(() => {
    if (!descuiat) return undefined;
    const laActivitate = () => {
      const acum = Date.now();
      if (acum - ultimaAtingere.current < PAUZA_ATINGE_MS) return;
      ultimaAtingere.current = acum;
      atinge().then(
        (ramase) => setSecunde(ramase ?? null),
        () => {},
      );
    };
    for (const ev of EVENIMENTE_ACTIVITATE) window.addEventListener(ev, laActivitate, { passive: true });
    return () => {
      for (const ev of EVENIMENTE_ACTIVITATE) window.removeEventListener(ev, laActivitate, { passive: true });
    };
  }, [descuiat]);

  const onSemneaza = useCallback(
    (ids) => {
      if (!ids || ids.length === 0) return;
      if (!ales?.certificat) setIdsCertificat([...ids]);
      else setIdsConfirmare([...ids]);
    },
    [ales],
  );

  const laCertificatPentruSemnare = (alegere) => {
    const ids = idsCertificat;
    setAles(alegere);
    setIdsCertificat(null);
    setMesaj(mesajCertificatAles(alegere.titular));
    setIdsConfirmare(ids);
  };

  const laConfirmare = async (pinToken) => {
    const ids = idsConfirmare;
    setIdsConfirmare(null);
    if (!ids) return;
    setSeSemneaza(true);
    setMesaj(mesajInceputSemnare(ids.length));
    try {
      const rezultat = await semneazaDocumente(ids, ales.cale, ales.slot, pinToken, ales.certificat);
      setMesaj(mesajRezultatSemnare(rezultat));
    } catch (e) {
      await trateazaEroarea(e);
    } finally {
      setSeSemneaza(false);
      setSemnal((s) => s + 1);
    }
  };

  if (!stare) {
    return (
      <div className="flex min-h-screen flex-col items-center justify-center gap-4 p-6 text-[#64748b]">
        <div>Se încarcă…</div>
        {/* The very first read can fail; say why and let the user try again. */}
        {mesaj && (
          <div className="w-full max-w-md">
            <CasetaMesaj {...mesaj} />
            <button type="button" className="buton-sters mx-auto" onClick={reincarcaStarea}>
              Încearcă din nou
            </button>
          </div>
        )}
      </div>
    );
  }

  if (!stare.are_pin || !stare.descuiat) {
    return <EcranPin primaPornire={!stare.are_pin} mesaj={mesaj} onMesaj={onMesaj} onReusit={onReusit} />;
  }

  if (!stare.autentificat) {
    return (
      <EcranAutentificare
        serverInitial={stare.server}
        emailInitial={stare.cont?.email}
        mesaj={mesaj}
        onMesaj={onMesaj}
        onEroare={trateazaEroarea}
        onReusit={onReusit}
      />
    );
  }

  return (
    <div className="flex h-screen flex-col">
      <AntetAplicatie
        cont={stare.cont}
        versiune={stare.versiune}
        secunde={secunde}
        sectiune={sectiune}
        onSectiune={setSectiune}
        onBlocheaza={onBlocheaza}
      />
      <main className="flex-1 overflow-auto p-6">
        {mesaj && <CasetaMesaj {...mesaj} onInchide={() => setMesaj(null)} />}
        {sectiune === "documente" && (
          <SectiuneDocumente onMesaj={onMesaj} onEroare={trateazaEroarea} semnal={semnal} onSemneaza={onSemneaza} />
        )}
        {sectiune === "teanc" && <SectiuneTeanc onMesaj={onMesaj} onEroare={trateazaEroarea} />}
        {sectiune === "token" && (
          <SectiuneToken onMesaj={onMesaj} onEroare={trateazaEroarea} ales={ales} onAles={setAles} />
        )}
        {sectiune === "setari" && (
          <SectiuneSetari stare={stare} onMesaj={onMesaj} onEroare={trateazaEroarea} onSchimbat={reincarcaStarea} />
        )}
      </main>
      {idsCertificat && (
        <DialogToken
          ales={ales}
          pentruSemnare={idsCertificat.length}
          onAles={laCertificatPentruSemnare}
          onInchide={() => setIdsCertificat(null)}
        />
      )}
      {idsConfirmare && (
        <ConfirmareSemnare
          cate={idsConfirmare.length}
          certificat={ales}
          onConfirma={laConfirmare}
          onRenunta={() => setIdsConfirmare(null)}
        />
      )}
      {seSemneaza && (
        <div className="fixed inset-0 z-50 flex items-center justify-center bg-slate-900/60">
          <div id="se-semneaza" className="rounded-xl bg-slate-800 px-6 py-4 text-white shadow-lg">
            Se semnează… nu scoateți tokenul din USB.
          </div>
        </div>
      )}
    </div>
  );
}
