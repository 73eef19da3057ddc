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
import { creeazaCeas } from "./ceasBlocare.js";
import { atinge, blocheaza, semneazaDocumente, stareAplicatie } from "./comenzi.js";
import { EROARE_NECUNOSCUTA } from "./eroareComanda.js";
import { useComanda } from "./useComanda.js";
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
  const [ceas] = useState(creeazaCeas);
  const [semnal, setSemnal] = useState(0);
  // The documents of a run, as records, so that the confirmation can name them.
  const [deCertificat, setDeCertificat] = useState(null);
  const [deConfirmat, setDeConfirmat] = useState(null);
  const { ocupat: seSemneaza, ruleaza: ruleazaSemnarea } = useComanda();
  // Survives locking and unlocking: only the time since the last ping counts.
  const ultimaAtingere = useRef(0);

  const onMesaj = useCallback((m) => setMesaj(m ?? null), []);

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

  const onSemneaza = useCallback(
    (documente) => {
      if (!documente || documente.length === 0) return;
      // A banner from before (a sync, an earlier run) speaks of something
      // else; inside the viewer it would stay over the whole reading.
      setMesaj(null);
      if (!ales?.certificat) setDeCertificat([...documente]);
      else setDeConfirmat([...documente]);
    },
    [ales],
  );

  const laCertificatPentruSemnare = (alegere) => {
    const documente = deCertificat;
    setAles(alegere);
    setDeCertificat(null);
    setMesaj(mesajCertificatAles(alegere.titular));
    setDeConfirmat(documente);
  };

  const laConfirmare = (pinToken) => {
    const documente = deConfirmat;
    setDeConfirmat(null);
    if (!documente) return;
    // A run at a time: a second confirmation while one signs sends nothing.
    ruleazaSemnarea(async () => {
      setMesaj(mesajInceputSemnare(documente.length));
      // A run that fails as a whole (token PIN, token gone) signed nothing:
      // the list and the user's selection stay as they are.
      let aSemnat = false;
      try {
        const rezultat = await semneazaDocumente(
          documente.map((d) => d.id),
          ales.cale,
          ales.slot,
          pinToken,
          ales.certificat,
        );
        aSemnat = true;
        setMesaj(mesajRezultatSemnare(rezultat));
      } catch (e) {
        await trateazaEroarea(e);
      } finally {
        if (aSemnat) setSemnal((s) => s + 1);
      }
    });
  };
  const semnareInCurs = deCertificat !== null || deConfirmat !== null || seSemneaza;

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

  const caseta = mesaj && <CasetaMesaj {...mesaj} onInchide={() => setMesaj(null)} />;
  return (
    <div className="flex h-screen flex-col">
      <AntetAplicatie
        cont={stare.cont}
        versiune={stare.versiune}
        ceas={ceas}
        sectiune={sectiune}
        onSectiune={setSectiune}
        onBlocheaza={onBlocheaza}
      />
      <main className="flex-1 overflow-auto p-6">
        {/* The documents section shows the banner itself: over its viewer while that is open. */}
        {sectiune !== "documente" && caseta}
        {sectiune === "documente" && (
          <SectiuneDocumente
            onMesaj={onMesaj}
            onEroare={trateazaEroarea}
            semnal={semnal}
            onSemneaza={onSemneaza}
            caseta={caseta}
            semnareInCurs={semnareInCurs}
          />
        )}
        {sectiune === "teanc" && <SectiuneTeanc onMesaj={onMesaj} onEroare={trateazaEroarea} />}
        {sectiune === "token" && (
          <SectiuneToken onMesaj={onMesaj} onEroare={trateazaEroarea} ales={ales} onAles={setAles} />
        )}
        {sectiune === "setari" && (
          <SectiuneSetari stare={stare} onMesaj={onMesaj} onEroare={trateazaEroarea} onSchimbat={reincarcaStarea} />
        )}
      </main>
      {deCertificat && (
        <DialogToken
          ales={ales}
          pentruSemnare={deCertificat.length}
          onAles={laCertificatPentruSemnare}
          onInchide={() => setDeCertificat(null)}
        />
      )}
      {deConfirmat && (
        <ConfirmareSemnare
          documente={deConfirmat}
          certificat={ales}
          onConfirma={laConfirmare}
          onRenunta={() => setDeConfirmat(null)}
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
