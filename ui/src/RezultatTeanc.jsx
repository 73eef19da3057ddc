import { Send, TriangleAlert } from "lucide-react";
import { BUTON_SIMPLU } from "./DosarScanuri.jsx";
import ListaBucati from "./ListaBucati.jsx";
import { intervalePagini } from "./formatare.js";
import { plural } from "./mesaje.js";

// What a read found in a stack, the pages it could not place, and the send.
export default function RezultatTeanc({ rezultat, excluse, onComuta, deTrimis, seTrimite, onTrimite, onRenunta }) {
  const bucati = rezultat.bucati ?? [];
  return (
    <div id="rezultat-teanc" className="flex flex-col gap-4">
      <p id="rezumat-teanc" className="text-sm text-slate-500">
        {rezultat.pagini} {plural(rezultat.pagini, "pagină", "pagini")} · {bucati.length}{" "}
        {plural(bucati.length, "document recunoscut", "documente recunoscute")}
      </p>
      <ListaBucati bucati={bucati} excluse={excluse} onComuta={onComuta} />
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
          disabled={deTrimis === 0 || seTrimite}
          aria-busy={seTrimite}
          onClick={onTrimite}
        >
          <Send size={16} />
          {seTrimite ? "Se trimite…" : `Trimite ${deTrimis} ${plural(deTrimis, "document", "documente")}`}
        </button>
        <button type="button" className={BUTON_SIMPLU} disabled={seTrimite} onClick={onRenunta}>
          Renunță
        </button>
      </div>
    </div>
  );
}
