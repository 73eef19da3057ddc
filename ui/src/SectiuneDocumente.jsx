import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { Eye, Inbox, PenLine, RefreshCw, X } from "lucide-react";
import TabelDocumente from "./TabelDocumente.jsx";
import VizualizatorDocument from "./VizualizatorDocument.jsx";
import { listaDocumente, sincronizeaza } from "./comenzi.js";
import { cheieTip, chipuriTip, documenteVizibile, filtreStare } from "./documente.js";
import { mesajSincronizare, plural } from "./mesaje.js";
import { useComanda } from "./useComanda.js";

const CHIP_ALES = "buton bg-zulvo-500 text-white";

export default function SectiuneDocumente({
  onMesaj,
  onEroare,
  onSemneaza,
  semnal = 0,
  caseta = null,
  semnareInCurs = false,
}) {
  const [incarcate, setIncarcate] = useState([]);
  const [filtru, setFiltru] = useState("de_semnat");
  const [tipAles, setTipAles] = useState("toate");
  const [cautare, setCautare] = useState("");
  const [selectie, setSelectie] = useState([]);
  const { ocupat: seSincronizeaza, ruleaza: ruleazaSincronizarea } = useComanda(onEroare);
  const [pozitieVizualizator, setPozitieVizualizator] = useState(null);
  // Reloads may overlap; only the latest one, asked for the current
  // filter, may replace the list.
  const ultimaCerere = useRef(0);
  // What narrows the list now, for a reload's answer that arrives later.
  const ingustare = useRef({ cautare, tipAles });
  useEffect(() => {
    ingustare.current = { cautare, tipAles };
  });

  // A viewer whose list has emptied is closed, not kept hidden to pop up
  // again when the list fills.
  const inchideDacaGol = useCallback((lista, text, tip) => {
    setPozitieVizualizator((p) => (p === null || documenteVizibile(lista, text, tip).length > 0 ? p : null));
  }, []);

  const reincarca = useCallback(async () => {
    const cerere = ++ultimaCerere.current;
    try {
      const lista = await listaDocumente(filtru === "toate" ? null : filtru);
      if (cerere !== ultimaCerere.current) return;
      const noi = Array.isArray(lista) ? lista : [];
      // A type that the new list no longer has would leave an empty list
      // with no chip to go back by.
      const { cautare: text, tipAles: tip } = ingustare.current;
      const tipNou = tip === "toate" || noi.some((d) => cheieTip(d) === tip) ? tip : "toate";
      setIncarcate(noi);
      setSelectie([]);
      setTipAles(tipNou);
      inchideDacaGol(noi, text, tipNou);
    } catch (e) {
      if (cerere === ultimaCerere.current) await onEroare(e);
    }
  }, [filtru, onEroare, inchideDacaGol]);

  useEffect(() => {
    // The list is set when its answer arrives, not during the effect.
    // eslint-disable-next-line react-hooks/set-state-in-effect
    reincarca();
    // `semnal` is raised after every signing run that signed, and asks for a reload.
  }, [reincarca, semnal]);

  const chipuri = useMemo(() => chipuriTip(incarcate), [incarcate]);
  const vizibile = useMemo(() => documenteVizibile(incarcate, cautare, tipAles), [incarcate, cautare, tipAles]);
  const cuVizualizator = pozitieVizualizator !== null && vizibile.length > 0;

  const cauta = (text) => {
    setCautare(text);
    inchideDacaGol(incarcate, text, tipAles);
  };
  const alegeTipul = (tip) => {
    setTipAles(tip);
    inchideDacaGol(incarcate, cautare, tip);
  };

  const selectate = useMemo(() => new Set(selectie), [selectie]);
  const totBifat = vizibile.length > 0 && vizibile.every((d) => selectate.has(d.id));

  const comuta = useCallback(
    (id) => setSelectie((s) => (s.includes(id) ? s.filter((x) => x !== id) : [...s, id])),
    [],
  );
  const comutaTot = () => setSelectie(totBifat ? [] : vizibile.map((d) => d.id));
  // In the order ticked; hidden by the search or the chip, still loaded.
  const semneazaSelectia = () => {
    const dupaId = new Map(incarcate.map((d) => [d.id, d]));
    onSemneaza(selectie.map((id) => dupaId.get(id)).filter(Boolean));
  };

  const sincronizare = () =>
    ruleazaSincronizarea(async () => {
      const noi = await sincronizeaza();
      onMesaj(mesajSincronizare(noi));
      await reincarca();
    });

  return (
    // Room at the bottom for the selection bar, which floats over the page
    // so that ticking a row moves no row.
    <div className="mx-auto max-w-6xl pb-20">
      {!cuVizualizator && caseta}
      <div className="mb-4 flex flex-wrap items-center gap-3">
        <h2 className="text-lg font-semibold text-slate-800">Documente de semnat</h2>
        <select
          id="filtru-stare"
          aria-label="Stare"
          className="camp w-auto"
          value={filtru}
          onChange={(e) => setFiltru(e.target.value)}
        >
          {filtreStare.map((f) => (
            <option key={f.valoare} value={f.valoare}>
              {f.eticheta}
            </option>
          ))}
        </select>
        <input
          id="cautare"
          type="search"
          className="camp w-80"
          placeholder="Caută după copil, școală, număr…"
          value={cautare}
          onChange={(e) => cauta(e.target.value)}
        />
        <div className="ml-auto flex gap-2">
          <button
            type="button"
            className="buton-sters"
            disabled={vizibile.length === 0}
            onClick={() => setPozitieVizualizator(0)}
          >
            <Eye size={16} /> Citește pe rând
          </button>
          <button type="button" className="buton-principal" disabled={seSincronizeaza} onClick={sincronizare}>
            <RefreshCw size={16} className={seSincronizeaza ? "animate-spin" : ""} />
            {seSincronizeaza ? "Se sincronizează…" : "Sincronizează"}
          </button>
        </div>
      </div>

      {chipuri.length >= 2 && (
        <div id="chipuri" className="mb-4 flex flex-wrap gap-2">
          <button
            type="button"
            className={tipAles === "toate" ? CHIP_ALES : "buton-sters"}
            onClick={() => alegeTipul("toate")}
          >
            Toate ({incarcate.length})
          </button>
          {chipuri.map((c) => (
            <button
              key={c.cod}
              type="button"
              className={tipAles === c.cod ? CHIP_ALES : "buton-sters"}
              onClick={() => alegeTipul(c.cod)}
            >
              {c.eticheta} ({c.cate})
            </button>
          ))}
        </div>
      )}

      {selectie.length > 0 && (
        <div
          id="bara-selectie"
          className="fixed bottom-6 left-1/2 z-20 flex w-full max-w-xl -translate-x-1/2 items-center gap-4 rounded-xl border border-zulvo-100 bg-zulvo-50 px-4 py-2 text-sm text-zulvo-700 shadow-lg"
        >
          <span>
            {selectie.length} {plural(selectie.length, "document selectat", "documente selectate")}
          </span>
          <button type="button" className="buton-principal ml-auto" onClick={semneazaSelectia}>
            <PenLine size={16} /> Semnează selecția
          </button>
        </div>
      )}

      {vizibile.length === 0 ? (
        <div id="gol" className="card flex flex-col items-center gap-3 p-10 text-slate-500">
          <Inbox size={48} className="text-slate-300" />
          {incarcate.length > 0 ? (
            // Documents are there, the search hides them all.
            <>
              <p>Niciun document nu se potrivește căutării.</p>
              <button
                type="button"
                className="buton-sters"
                onClick={() => {
                  setCautare("");
                  setTipAles("toate");
                }}
              >
                <X size={16} /> Șterge căutarea
              </button>
            </>
          ) : (
            <>
              <p>Nu aveți documente {filtru === "de_semnat" ? "de semnat" : "în această listă"}.</p>
              <button type="button" className="buton-sters" disabled={seSincronizeaza} onClick={sincronizare}>
                <RefreshCw size={16} /> Verifică pe server
              </button>
            </>
          )}
        </div>
      ) : (
        <TabelDocumente
          documente={vizibile}
          selectate={selectate}
          totBifat={totBifat}
          onComuta={comuta}
          onComutaTot={comutaTot}
          onDeschide={setPozitieVizualizator}
        />
      )}

      {cuVizualizator && (
        <VizualizatorDocument
          documente={vizibile}
          indexInitial={pozitieVizualizator}
          caseta={caseta}
          semnareInCurs={semnareInCurs}
          onInchide={() => setPozitieVizualizator(null)}
          onEroare={onEroare}
          onSchimbat={reincarca}
          onSemneaza={onSemneaza}
        />
      )}
    </div>
  );
}
