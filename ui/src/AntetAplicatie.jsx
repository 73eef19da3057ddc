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
      className={`numaratoare shrink-0 rounded-md px-2 py-1 text-xs ${aproape ? "bg-amber-100 text-amber-800" : "bg-slate-100 text-slate-500"}`}
    >
      se blochează în {formatTimpRamas(secunde)}
    </span>
  );
}

export default function AntetAplicatie({ cont, versiune, ceas, sectiune, onSectiune, onBlocheaza }) {
  const nume = cont?.nume ?? "";
  const subNume = cont ? cont.institutie || cont.email || "" : "";
  return (
    // One line at every width from 980 px: only the account's two lines give
    // way, cut with an ellipsis and whole in their tooltips. Below 1280 px
    // the tabs go without their icons and the gaps narrow, or the account
    // would have no room left at all.
    <header className="flex items-center gap-3 whitespace-nowrap border-b border-slate-200 bg-white px-4 py-3 xl:gap-4 xl:px-6">
      <div className="flex shrink-0 items-center gap-2 text-zulvo-700">
        <ShieldCheck size={22} className="shrink-0" />
        <span className="text-lg font-semibold">ZULVO Ziri</span>
        <span className="text-xs text-slate-400">v{versiune}</span>
      </div>
      <nav className="ml-1 flex shrink-0 gap-1 xl:ml-2">
        {sectiuni.map(({ cheie, eticheta, Icon }) => (
          <button
            key={cheie}
            type="button"
            data-sectiune={cheie}
            aria-current={cheie === sectiune ? "page" : undefined}
            onClick={() => onSectiune(cheie)}
            className={`buton shrink-0 px-3 xl:px-4 ${cheie === sectiune ? "bg-zulvo-50 text-zulvo-700" : "text-slate-600 hover:bg-slate-100"}`}
          >
            <Icon size={16} className="hidden xl:block" />
            {eticheta}
          </button>
        ))}
      </nav>
      <div className="ml-auto flex min-w-0 items-center gap-3 text-sm xl:gap-4">
        <div id="cont-antet" className="min-w-0 text-right leading-tight">
          <div title={nume || undefined} className="truncate font-medium text-slate-700">
            {nume}
          </div>
          <div title={subNume || undefined} className="truncate text-xs text-slate-500">
            {subNume}
          </div>
        </div>
        <Numaratoare ceas={ceas} />
        <button type="button" className="buton-sters shrink-0 px-3 xl:px-4" onClick={onBlocheaza}>
          <Lock size={16} />
          Blochează
        </button>
      </div>
    </header>
  );
}
