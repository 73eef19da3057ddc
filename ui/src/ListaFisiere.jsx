import { formatDimensiune } from "./formatare.js";

// The PDFs in the scanner's folder; a click reads one.
export default function ListaFisiere({ dosar, fisiere, onCiteste }) {
  return (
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
            onClick={() => onCiteste(f.cale)}
          >
            <span className="min-w-0 flex-1 truncate">{f.nume}</span>
            <span className="text-xs text-slate-400">{formatDimensiune(f.dimensiune)}</span>
          </button>
        ))
      )}
    </div>
  );
}
