import { CircleCheck, TriangleAlert } from "lucide-react";
import { intervalePagini } from "./formatare.js";

// The documents found in a stack, each ticked to be sent unless unticked.
export default function ListaBucati({ bucati, excluse, onComuta }) {
  if (bucati.length === 0) return null;
  return (
    <div className="card divide-y divide-slate-100">
      {bucati.map((b, i) => (
        <label key={`${b.tip}:${b.id}:${i}`} className="bucata flex cursor-pointer items-center gap-3 px-4 py-3 hover:bg-slate-50">
          <input type="checkbox" checked={!excluse.has(i)} onChange={() => onComuta(i)} />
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
  );
}
