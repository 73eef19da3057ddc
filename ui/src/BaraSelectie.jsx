import { PenLine } from "lucide-react";
import { plural } from "./mesaje.js";

// Floats over the page while documents are ticked, so that ticking a row
// moves no row.
export default function BaraSelectie({ cate, onSemneaza }) {
  if (cate === 0) return null;
  return (
    <div
      id="bara-selectie"
      className="fixed bottom-6 left-1/2 z-20 flex w-full max-w-xl -translate-x-1/2 items-center gap-4 rounded-xl border border-zulvo-100 bg-zulvo-50 px-4 py-2 text-sm text-zulvo-700 shadow-lg"
    >
      <span>
        {cate} {plural(cate, "document selectat", "documente selectate")}
      </span>
      <button type="button" className="buton-principal ml-auto" onClick={onSemneaza}>
        <PenLine size={16} /> Semnează selecția
      </button>
    </div>
  );
}
