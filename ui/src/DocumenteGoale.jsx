import { Inbox, RefreshCw, X } from "lucide-react";

// What stands in for the table when no document shows: a search that hides
// them all offers to clear it, an empty list to ask the server.
export default function DocumenteGoale({ ascunse, filtru, onStergeCautarea, seSincronizeaza, onSincronizeaza }) {
  return (
    <div id="gol" className="card flex flex-col items-center gap-3 p-10 text-slate-500">
      <Inbox size={48} className="text-slate-300" />
      {ascunse ? (
        <>
          <p>Niciun document nu se potrivește căutării.</p>
          <button type="button" className="buton-sters" onClick={onStergeCautarea}>
            <X size={16} /> Șterge căutarea
          </button>
        </>
      ) : (
        <>
          <p>Nu aveți documente {filtru === "de_semnat" ? "de semnat" : "în această listă"}.</p>
          <button type="button" className="buton-sters" disabled={seSincronizeaza} onClick={onSincronizeaza}>
            <RefreshCw size={16} /> Verifică pe server
          </button>
        </>
      )}
    </div>
  );
}
