import { useCallback, useEffect, useRef, useState } from "react";
import { CircleCheck, FolderOpen, RefreshCw, ScanLine, Send, TriangleAlert } from "lucide-react";
import { citesteTeanc, deschideDialog, dosarScanuri, fisiereScanuri, seteazaDosarScanuri, trimiteTeanc } from "./comenzi.js";
import { formatDimensiune, intervalePagini } from "./formatare.js";
import { mesajRezultatTrimitere, plural } from "./mesaje.js";
import { useComanda } from "./useComanda.js";

const BUTON_SIMPLU = "buton text-slate-600 hover:bg-slate-100";

export default function SectiuneTeanc({ onMesaj, onEroare }) {
  const [dosar, setDosar] = useState("");
  const [fisiere, setFisiere] = useState([]);
  const [cale, setCale] = useState(null);
  const [rezultat, setRezultat] = useState(null);
  const [excluse, setExcluse] = useState(() => new Set());
  const [seCiteste, setSeCiteste] = useState(false);
  const { ocupat: seTrimite, ruleaza: ruleazaTrimiterea } = useComanda(onEroare);
  // Each read gets a number: an answer of an older read, or the end of a
  // send made before a newer read, must leave the newer stack alone.
  const citire = useRef(0);

  const reincarca = useCallback(async () => {
    try {
      const raspuns = await dosarScanuri();
      const nou = typeof raspuns === "string" ? raspuns : "";
      setDosar(nou);
      if (nou === "") {
        setFisiere([]);
        return;
      }
      const lista = await fisiereScanuri();
      setFisiere(Array.isArray(lista) ? lista : []);
    } catch (e) {
      await onEroare(e);
    }
  }, [onEroare]);

  useEffect(() => {
    // The folder and files are set when their answers arrive.
    // eslint-disable-next-line react-hooks/set-state-in-effect
    reincarca();
  }, [reincarca]);

  const alegeDosar = async () => {
    try {
      const ales = await deschideDialog({ directory: true, multiple: false, title: "Dosarul cu scanuri" });
      if (ales == null) return;
      await seteazaDosarScanuri(ales);
      onMesaj({ fel: "succes", text: "Dosarul cu scanuri a fost salvat." });
      await reincarca();
    } catch (e) {
      await onEroare(e);
    }
  };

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
      <div className="card flex flex-wrap items-center gap-3 p-4">
        <ScanLine size={20} className="shrink-0 text-zulvo-700" />
        <div className="min-w-0 flex-1">
          <div className="font-medium text-slate-800">Dosarul cu scanuri</div>
          <div id="dosar-scanuri" className="truncate text-sm text-slate-500">
            {dosar || "Nu ați ales încă dosarul în care scanerul lasă fișierele."}
          </div>
        </div>
        <div className="flex flex-wrap gap-1">
          <button type="button" className={BUTON_SIMPLU} onClick={alegeDosar}>
            <FolderOpen size={16} /> {dosar ? "Schimbă dosarul" : "Alege dosarul"}
          </button>
          <button type="button" className={BUTON_SIMPLU} onClick={reincarca}>
            <RefreshCw size={16} /> Reîmprospătează
          </button>
          <button type="button" className={BUTON_SIMPLU} onClick={alegeFisier}>
            Alege un fișier…
          </button>
        </div>
      </div>

      {cale === null && (
        <div id="lista-fisiere" className="card divide-y divide-slate-100">
          {fisiere.length === 0 ? (
            <p className="p-6 text-center text-sm text-slate-500">
              {dosar
                ? "Niciun PDF în dosar. Scanați un teanc sau alegeți un fișier de pe disc."
                : "Alegeți dosarul în care scanerul lasă fișierele, sau un fișier de pe disc."}
            </p>
          ) : (
            fisiere.map((f) => (
              <button
                key={f.cale}
                type="button"
                className="fisier flex w-full items-center gap-3 px-4 py-3 text-left hover:bg-slate-50"
                onClick={() => citeste(f.cale)}
              >
                <span className="min-w-0 flex-1 truncate">{f.nume}</span>
                <span className="text-xs text-slate-400">{formatDimensiune(f.dimensiune)}</span>
              </button>
            ))
          )}
        </div>
      )}

      {seCiteste && <div className="card p-6 text-center text-sm text-slate-500">Se citesc codurile de pe pagini…</div>}

      {rezultat && !seCiteste && (
        <div id="rezultat-teanc" className="flex flex-col gap-4">
          <p id="rezumat-teanc" className="text-sm text-slate-500">
            {rezultat.pagini} {plural(rezultat.pagini, "pagină", "pagini")} · {bucati.length}{" "}
            {plural(bucati.length, "document recunoscut", "documente recunoscute")}
          </p>
          {bucati.length > 0 && (
            <div className="card divide-y divide-slate-100">
              {bucati.map((b, i) => (
                <label key={`${b.tip}:${b.id}:${i}`} className="bucata flex cursor-pointer items-center gap-3 px-4 py-3 hover:bg-slate-50">
                  <input type="checkbox" checked={!excluse.has(i)} onChange={() => comuta(i)} />
                  <div className="min-w-0 flex-1">
                    <div className="font-medium text-slate-800">{b.eticheta}</div>
                    <div className="text-xs text-slate-500">
                      pagini {intervalePagini(b.pagini)} din teanc · {b.pagini.length}/{b.total_asteptat}
                    </div>
                  </div>
                  {b.complet ? (
                    <span className="flex items-center gap-1 text-sm text-emerald-600">
                      <CircleCheck size={16} /> complet
                    </span>
                  ) : (
                    <span className="flex items-center gap-1 text-sm text-amber-600">
                      <TriangleAlert size={16} />
                      {/* A page scanned twice gives a piece more pages than its code counts. */}
                      {b.pagini.length > b.total_asteptat ? "pagini în plus" : "lipsesc pagini"}
                    </span>
                  )}
                </label>
              ))}
            </div>
          )}
          {rezultat.nerepartizate?.length > 0 && (
            <div id="fara-cod" className="rounded-xl border border-amber-200 bg-amber-50 p-4 text-amber-900">
              <div className="flex items-center gap-2">
                <TriangleAlert size={18} className="shrink-0" />
                <span className="font-medium"> Pagini fără cod recunoscut: {intervalePagini(rezultat.nerepartizate)}</span>
              </div>
              <p className="mt-1 text-xs">
                Nu vor fi trimise. Dacă sunt pagini ale unui document de mai sus, scanați-le din nou — codul poate fi
                îndoit, murdar sau tăiat de marginea foii.
              </p>
            </div>
          )}
          <div className="flex gap-2">
            <button
              id="trimite-teanc"
              type="button"
              className="buton bg-zulvo-600 text-white hover:bg-zulvo-700"
              disabled={alese.length === 0 || seTrimite}
              aria-busy={seTrimite}
              onClick={trimite}
            >
              <Send size={16} />
              {seTrimite ? "Se trimite…" : `Trimite ${alese.length} ${plural(alese.length, "document", "documente")}`}
            </button>
            <button type="button" className={BUTON_SIMPLU} disabled={seTrimite} onClick={renunta}>
              Renunță
            </button>
          </div>
        </div>
      )}
    </div>
  );
}
