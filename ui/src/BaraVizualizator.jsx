import { ChevronLeft, ChevronRight, X } from "lucide-react";

// The viewer's top bar: which document, the steps to the one before and
// after, and closing.
export default function BaraVizualizator({ document, pozitie, total, semnareInCurs, onMergiLa, onInchide }) {
  const subtitlu = [document.tip_eticheta, document.copil, document.scoala].filter((x, i) => i === 0 || x).join(" · ");
  return (
    <div className="flex items-center gap-3 border-b border-slate-200 px-4 py-3">
      <div className="min-w-0 flex-1">
        <div id="titlu-document" className="truncate font-medium text-slate-800">
          {document.titlu}
        </div>
        <div className="truncate text-xs text-slate-500">{subtitlu}</div>
      </div>
      <button
        type="button"
        className="buton-sters"
        title="Documentul anterior (←)"
        aria-label="Documentul anterior"
        disabled={pozitie === 0 || semnareInCurs}
        onClick={() => onMergiLa(pozitie - 1)}
      >
        <ChevronLeft size={16} />
      </button>
      <span id="contor-documente" className="text-sm tabular-nums text-slate-600">
        {pozitie + 1} / {total}
      </span>
      <button
        type="button"
        className="buton-sters"
        title="Documentul următor (→)"
        aria-label="Documentul următor"
        disabled={pozitie === total - 1 || semnareInCurs}
        onClick={() => onMergiLa(pozitie + 1)}
      >
        <ChevronRight size={16} />
      </button>
      <button type="button" className="buton-sters" onClick={onInchide}>
        <X size={16} /> Închide
      </button>
    </div>
  );
}
