import { memo, useLayoutEffect, useRef, useState } from "react";
import { defaultRangeExtractor, useVirtualizer } from "@tanstack/react-virtual";
import { Eye, FileText } from "lucide-react";
import { detaliiDocument, insigna } from "./documente.js";

// A row with its two lines of text, the "Vezi" button setting its height.
const INALTIME_RAND = 65;
// Rows drawn beyond each edge of the view: the row after the last one seen
// is in the page for Tab (also when a row ends exactly at the edge), and a
// quick scroll shows rows rather than blank space.
const PESTE_MARGINE = 6;

// Narrower below 1280 px, where the three text columns would otherwise wrap
// into tall rows.
const celula = "px-3 py-3 xl:px-4";
// Long words of a name wrap inside their column rather than widen it.
const text = `${celula} [overflow-wrap:anywhere]`;

const Rand = memo(function Rand({ d, index, ales, masoara, onComuta, onDeschide }) {
  const { text: stare, clasa } = insigna(d.stare);
  const tip = d.tip_eticheta || d.tip;
  return (
    <tr ref={masoara} data-index={index} data-id={d.id} className={ales ? "bg-zulvo-50/50" : "hover:bg-slate-50"}>
      <td className={celula}>
        <input type="checkbox" aria-label={`Selectează ${d.titlu}`} checked={ales} onChange={() => onComuta(d.id)} />
      </td>
      <td className={celula}>
        <span
          title={tip}
          className="pastila inline-block max-w-full truncate whitespace-nowrap rounded-full bg-slate-100 px-2 py-0.5 align-middle text-xs text-slate-600"
        >
          {tip}
        </span>
      </td>
      <td className={text}>
        <div className="flex items-center gap-2 font-medium text-slate-800">
          <FileText size={16} className="shrink-0 text-slate-400" />
          <span className="min-w-0">{d.titlu}</span>
        </div>
        <div className="detalii text-xs text-slate-500">{detaliiDocument(d)}</div>
      </td>
      <td className={text}>{d.copil}</td>
      <td className={text}>{d.scoala}</td>
      <td className={celula}>
        <span className={`insigna inline-block whitespace-nowrap rounded px-2 py-0.5 text-xs ${clasa}`}>{stare}</span>
        {d.mesaj_eroare != null && <div className="mt-1 text-xs text-red-600 [overflow-wrap:anywhere]">{d.mesaj_eroare}</div>}
      </td>
      <td className={`${celula} text-right`}>
        <button
          type="button"
          className="buton-sters whitespace-nowrap"
          title="Deschide documentul (apoi treci prin restul cu → )"
          onClick={() => onDeschide(index)}
        >
          <Eye size={16} /> Vezi
        </button>
      </td>
    </tr>
  );
});

const Gol = ({ inaltime }) =>
  inaltime > 0 ? (
    <tr aria-hidden="true">
      <td colSpan={7} style={{ height: inaltime, padding: 0 }} />
    </tr>
  ) : null;

// The table of the visible documents. Only the rows in and near the view of
// the scrolling main area are in the page; the rows between stand in as
// empty space of their measured or estimated height. The row that holds the
// focus stays drawn wherever the view goes, so Tab goes on from it.
export default function TabelDocumente({ documente, selectate, totBifat, onComuta, onComutaTot, onDeschide }) {
  const tabel = useRef(null);
  const corp = useRef(null);
  // Where the list begins inside the scrolled content; whatever stands above
  // the table (banner, chips) moves it.
  const [margine, setMargine] = useState(0);

  // The React compiler is not used here; the virtualizer's own state drives
  // the renders.
  // eslint-disable-next-line react-hooks/incompatible-library
  const virtual = useVirtualizer({
    count: documente.length,
    getScrollElement: () => tabel.current?.closest("main") ?? null,
    estimateSize: () => INALTIME_RAND,
    getItemKey: (i) => documente[i].id,
    overscan: PESTE_MARGINE,
    scrollMargin: margine,
    rangeExtractor: (r) => {
      const baza = defaultRangeExtractor(r);
      const id = document.activeElement?.closest("tr[data-index]")?.dataset.id;
      if (id === undefined || baza.length === 0) return baza;
      const i = documente.findIndex((d) => d.id === id);
      if (i < 0 || (i >= baza[0] && i <= baza.at(-1))) return baza;
      return i < baza[0] ? [i, ...baza] : [...baza, i];
    },
  });

  useLayoutEffect(() => {
    const derulare = tabel.current.closest("main");
    if (!derulare) return undefined;
    const masoara = () => {
      const sus = corp.current.getBoundingClientRect().top - derulare.getBoundingClientRect().top + derulare.scrollTop;
      setMargine(Math.round(sus));
    };
    const observator = new ResizeObserver(masoara);
    for (let e = tabel.current; e && e !== derulare; e = e.parentElement) observator.observe(e);
    return () => observator.disconnect();
  }, []);

  const randuri = [];
  let pana = margine;
  for (const r of virtual.getVirtualItems()) {
    randuri.push(<Gol key={`gol-${r.key}`} inaltime={r.start - pana} />);
    const d = documente[r.index];
    randuri.push(
      <Rand
        key={r.key}
        d={d}
        index={r.index}
        ales={selectate.has(d.id)}
        masoara={virtual.measureElement}
        onComuta={onComuta}
        onDeschide={onDeschide}
      />,
    );
    pana = r.end;
  }

  return (
    <div className="card overflow-hidden">
      <table ref={tabel} className="w-full table-fixed text-sm">
        <colgroup>
          <col className="w-12" />
          <col className="w-32 xl:w-40" />
          <col />
          <col />
          <col />
          <col className="w-44" />
          <col className="w-28 xl:w-32" />
        </colgroup>
        <thead className="bg-slate-50 text-left text-xs uppercase tracking-wider text-slate-500">
          <tr>
            <th className={celula}>
              <input type="checkbox" aria-label="Selectează tot" checked={totBifat} onChange={onComutaTot} />
            </th>
            <th className={celula}>Tip</th>
            <th className={celula}>Document</th>
            <th className={celula}>Copil</th>
            <th className={text}>Unitatea de învățământ</th>
            <th className={celula}>Stare</th>
            <th className={celula} />
          </tr>
        </thead>
        <tbody ref={corp} className="divide-y divide-slate-100">
          {randuri}
          <Gol inaltime={virtual.getTotalSize() + margine - pana} />
        </tbody>
      </table>
    </div>
  );
}
