import { ChevronRight, CircleCheck, PenLine, RotateCcw } from "lucide-react";

// The viewer's bottom bar: the document's acceptance, going on, and signing
// it now. `blocat` while a step or a signing run is under way.
export default function ActiuniVizualizator({ stare, ultima, blocat, semnareInCurs, onAccepta, onRetrage, onUrmatorul, onSemneaza }) {
  const semnat = stare === "semnat_local" || stare === "trimis";
  const acceptat = stare === "acceptat";
  return (
    <div className="flex items-center gap-3 border-t border-slate-200 px-4 py-3">
      {semnat ? (
        <span className="flex items-center gap-2 text-sm text-green-700">
          <CircleCheck size={18} /> Document semnat
        </span>
      ) : acceptat ? (
        <>
          <span className="flex items-center gap-2 text-sm text-zulvo-700">
            <CircleCheck size={18} /> Acceptat — așteaptă semnarea
          </span>
          <button type="button" className="buton-sters" disabled={blocat} onClick={onRetrage}>
            <RotateCcw size={16} /> Retrage acceptul
          </button>
        </>
      ) : (
        <button type="button" className="buton-sters" disabled={blocat} onClick={onAccepta}>
          <CircleCheck size={16} /> Acceptă și treci mai departe
        </button>
      )}
      <div className="ml-auto flex gap-2">
        <button type="button" className="buton-sters" disabled={semnareInCurs} onClick={onUrmatorul}>
          {ultima ? "Gata" : "Următorul"} <ChevronRight size={16} />
        </button>
        {!semnat && (
          <button type="button" className="buton-principal" disabled={blocat} onClick={onSemneaza}>
            <PenLine size={16} /> {blocat ? "Se semnează…" : "Semnează acum"}
          </button>
        )}
      </div>
    </div>
  );
}
