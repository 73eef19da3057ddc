import { useEffect, useState } from "react";
import { ShieldCheck, TriangleAlert } from "lucide-react";
import { stareAplicatie } from "./comenzi.js";
import { EROARE_NECUNOSCUTA } from "./eroareComanda.js";

// Reads the application state once and shows the back end's answer as it
// came; the screens that act on it come later.
export default function Aplicatie() {
  const [stare, setStare] = useState(null);
  const [eroare, setEroare] = useState(null);

  useEffect(() => {
    let activ = true;
    stareAplicatie().then(
      (raspuns) => activ && setStare(raspuns),
      (e) => activ && setEroare(e.message || EROARE_NECUNOSCUTA),
    );
    return () => {
      activ = false;
    };
  }, []);

  if (stare === null && eroare === null) {
    return (
      <div className="flex min-h-screen items-center justify-center text-[#64748b]">
        Se încarcă…
      </div>
    );
  }

  return (
    <div className="mx-auto max-w-2xl p-6">
      <div className="card p-6">
        <div className="mb-4 flex items-center gap-2 text-zulvo-700">
          <ShieldCheck size={22} />
          <span className="text-lg font-semibold">ZULVO Ziri</span>
          {stare?.versiune != null && (
            <span className="text-xs text-slate-400">v{String(stare.versiune)}</span>
          )}
        </div>
        {eroare !== null ? (
          <div
            role="alert"
            className="flex items-start gap-3 rounded-lg border border-red-200 bg-red-50 px-4 py-3 text-sm text-red-800"
          >
            <TriangleAlert size={18} className="mt-0.5 shrink-0" />
            <span className="flex-1">{eroare}</span>
          </div>
        ) : (
          <>
            <span className="eticheta">Starea aplicației</span>
            <pre
              id="stare-aplicatie"
              className="overflow-auto rounded-lg bg-slate-50 p-3 text-xs text-slate-700"
            >
              {JSON.stringify(stare, null, 2)}
            </pre>
          </>
        )}
      </div>
    </div>
  );
}
