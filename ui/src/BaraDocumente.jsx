import { Eye, RefreshCw } from "lucide-react";
import { filtreStare } from "./documente.js";

// The documents' toolbar: the state filter, the search, reading one by one
// and the sync.
export default function BaraDocumente({
  filtru,
  onFiltru,
  cautare,
  onCauta,
  poateCiti,
  onCiteste,
  seSincronizeaza,
  onSincronizeaza,
}) {
  return (
    <div className="mb-4 flex flex-wrap items-center gap-3">
      <h2 className="text-lg font-semibold text-slate-800">Documente de semnat</h2>
      <select
        id="filtru-stare"
        aria-label="Stare"
        className="camp w-auto"
        value={filtru}
        onChange={(e) => onFiltru(e.target.value)}
      >
        {filtreStare.map((f) => (
          <option key={f.valoare} value={f.valoare}>
            {f.eticheta}
          </option>
        ))}
      </select>
      <input
        id="cautare"
        type="search"
        className="camp w-80"
        placeholder="Caută după copil, școală, număr…"
        value={cautare}
        onChange={(e) => onCauta(e.target.value)}
      />
      <div className="ml-auto flex gap-2">
        <button type="button" className="buton-sters" disabled={!poateCiti} onClick={onCiteste}>
          <Eye size={16} /> Citește pe rând
        </button>
        <button type="button" className="buton-principal" disabled={seSincronizeaza} onClick={onSincronizeaza}>
          <RefreshCw size={16} className={seSincronizeaza ? "animate-spin" : ""} />
          {seSincronizeaza ? "Se sincronizează…" : "Sincronizează"}
        </button>
      </div>
    </div>
  );
}
