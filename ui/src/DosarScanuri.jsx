import { FolderOpen, RefreshCw, ScanLine } from "lucide-react";

export const BUTON_SIMPLU = "buton text-slate-600 hover:bg-slate-100";

// The scanner's folder and the stack section's toolbar.
export default function DosarScanuri({ dosar, onAlegeDosar, onReincarca, onAlegeFisier }) {
  return (
    <div className="card flex flex-wrap items-center gap-3 p-4">
      <ScanLine size={20} className="shrink-0 text-zulvo-700" />
      <div className="min-w-0 flex-1">
        <div className="font-medium text-slate-800">Dosarul cu scanuri</div>
        <div id="dosar-scanuri" className="truncate text-sm text-slate-500">
          {dosar || "Nu ați ales încă dosarul în care scanerul lasă fișierele."}
        </div>
      </div>
      <div className="flex flex-wrap gap-1">
        <button type="button" className={BUTON_SIMPLU} onClick={onAlegeDosar}>
          <FolderOpen size={16} /> {dosar ? "Schimbă dosarul" : "Alege dosarul"}
        </button>
        <button type="button" className={BUTON_SIMPLU} onClick={onReincarca}>
          <RefreshCw size={16} /> Reîmprospătează
        </button>
        <button type="button" className={BUTON_SIMPLU} onClick={onAlegeFisier}>
          Alege un fișier…
        </button>
      </div>
    </div>
  );
}
