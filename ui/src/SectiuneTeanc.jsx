import { useRef, useState } from "react";
import DosarScanuri from "./DosarScanuri.jsx";
import ListaFisiere from "./ListaFisiere.jsx";
import RezultatTeanc from "./RezultatTeanc.jsx";
import { citesteTeanc, deschideDialog, trimiteTeanc } from "./comenzi.js";
import { mesajRezultatTrimitere } from "./mesaje.js";
import { useComanda } from "./useComanda.js";
import { useDosarScanuri } from "./useDosarScanuri.js";

export default function SectiuneTeanc({ onMesaj, onEroare }) {
  const [cale, setCale] = useState(null);
  const [rezultat, setRezultat] = useState(null);
  const [excluse, setExcluse] = useState(() => new Set());
  const [seCiteste, setSeCiteste] = useState(false);
  const { ocupat: seTrimite, ruleaza: ruleazaTrimiterea } = useComanda(onEroare);
  const { dosar, fisiere, reincarca, alegeDosar } = useDosarScanuri(onMesaj, onEroare);
  // Each read gets a number: an answer of an older read, or the end of a
  // send made before a newer read, must leave the newer stack alone.
  const citire = useRef(0);

  const citeste = async (caleTeanc) => {
    const numar = ++citire.current;
    // The banner of an earlier read speaks of another stack.
    onMesaj(null);
    setSeCiteste(true);
    setRezultat(null);
    setExcluse(new Set());
    setCale(caleTeanc);
    try {
      const raspuns = await citesteTeanc(caleTeanc);
      if (numar !== citire.current) return;
      setRezultat(raspuns);
      if (!raspuns?.bucati?.length) {
        onMesaj({
          fel: "info",
          text: "Nu am găsit niciun cod în acest teanc. Documentele au fost tipărite înainte de pornirea codurilor?",
        });
      }
    } catch (e) {
      if (numar !== citire.current) return;
      setCale(null);
      await onEroare(e);
    } finally {
      if (numar === citire.current) setSeCiteste(false);
    }
  };

  const alegeFisier = async () => {
    try {
      const ales = await deschideDialog({
        multiple: false,
        title: "Alegeți teancul scanat",
        filters: [{ name: "PDF", extensions: ["pdf"] }],
      });
      if (ales == null) return;
      await citeste(ales);
    } catch (e) {
      await onEroare(e);
    }
  };

  const bucati = rezultat?.bucati ?? [];
  const alese = bucati.filter((_, i) => !excluse.has(i));

  const comuta = (i) =>
    setExcluse((s) => {
      const nou = new Set(s);
      if (nou.has(i)) nou.delete(i);
      else nou.add(i);
      return nou;
    });

  const trimite = () => {
    if (cale === null || alese.length === 0) return;
    const numar = citire.current;
    ruleazaTrimiterea(async () => {
      const r = await trimiteTeanc(
        cale,
        alese.map(({ tip, id, pagini }) => ({ tip, id, pagini })),
      );
      onMesaj(mesajRezultatTrimitere(r));
      if (!r.esuate && numar === citire.current) {
        setRezultat(null);
        setCale(null);
      }
      await reincarca();
    });
  };

  const renunta = () => {
    citire.current += 1;
    setRezultat(null);
    setCale(null);
    setSeCiteste(false);
  };

  return (
    <div className="mx-auto flex max-w-6xl flex-col gap-4">
      <DosarScanuri dosar={dosar} onAlegeDosar={alegeDosar} onReincarca={reincarca} onAlegeFisier={alegeFisier} />

      {cale === null && <ListaFisiere dosar={dosar} fisiere={fisiere} onCiteste={citeste} />}

      {seCiteste && <div className="card p-6 text-center text-sm text-slate-500">Se citesc codurile de pe pagini…</div>}

      {rezultat && !seCiteste && (
        <RezultatTeanc
          rezultat={rezultat}
          excluse={excluse}
          onComuta={comuta}
          deTrimis={alese.length}
          seTrimite={seTrimite}
          onTrimite={trimite}
          onRenunta={renunta}
        />
      )}
    </div>
  );
}
