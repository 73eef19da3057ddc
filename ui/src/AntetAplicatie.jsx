import { FilePen, Lock, ScanLine, Settings, ShieldCheck, Usb } from "lucide-react";
import { useSyncExternalStore } from "react";
import { formatTimpRamas } from "./formatare.js";

export const sectiuni = [
  { cheie: "documente", eticheta: "Documente", Icon: FilePen },
  { cheie: "teanc", eticheta: "Teanc scanat", Icon: ScanLine },
  { cheie: "token", eticheta: "Token", Icon: Usb },
  { cheie: "setari", eticheta: "Setări", Icon: Settings },
];

// The only part of the page that changes every second. Its own box is
// painted on its own (see .numaratoare), so that a tick repaints these few
// pixels rather than the whole view.
function Numaratoare({ ceas }) {
  const secunde = useSyncExternalStore(ceas.aboneaza, ceas.citeste);
  const aproape = secunde != null && secunde <= 60;
  return (
    <span
      id="numaratoare"
      title="Timp până la blocarea automată"
      className={`numaratoare rounded-md px-2 py-1 text-xs ${aproape ? "bg-amber-100 text-amber-800" : "bg-slate-100 text-slate-500"}`}
    >
      se blochează în {formatTimpRamas(secunde)}
    </span>
  );
}

export default function AntetAplicatie({ cont, versiune, ceas, sectiune, onSectiune, onBlocheaza }) {
  return (
    <header className="flex items-center gap-4 border-b border-slate-200 bg-white px-6 py-3">
      <div className="flex items-center gap-2 text-zulvo-700">
        <ShieldCheck size={22} />
        <span className="text-lg font-semibold">ZULVO Ziri</span>
        <span className="text-xs text-slate-400">v{versiune}</span>
      </div>
      <nav className="ml-2 flex gap-1">
        {sectiuni.map(({ cheie, eticheta, Icon }) => (
          <button
            key={cheie}
            type="button"
            data-sectiune={cheie}
            aria-current={cheie === sectiune ? "page" : undefined}
            onClick={() => onSectiune(cheie)}
            className={`buton ${cheie === sectiune ? "bg-zulvo-50 text-zulvo-700" : "text-slate-600 hover:bg-slate-100"}`}
          >
            <Icon size={16} />
            {eticheta}
          </button>
        ))}
      </nav>
      <div className="ml-auto flex items-center gap-4 text-sm">
        <div className="text-right leading-tight">
          <div className="font-medium text-slate-700">{cont?.nume}</div>
          <div className="text-xs text-slate-500">{cont ? cont.institutie || cont.email : ""}</div>
        </div>
        <Numaratoare ceas={ceas} />
        <button type="button" className="buton-sters" onClick={onBlocheaza}>
          <Lock size={16} />
          Blochează
        </button>
      </div>
    </header>
  );
}
