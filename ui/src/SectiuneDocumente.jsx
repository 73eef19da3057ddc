import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import BaraDocumente from "./BaraDocumente.jsx";
import BaraSelectie from "./BaraSelectie.jsx";
import ChipuriTip from "./ChipuriTip.jsx";
import DocumenteGoale from "./DocumenteGoale.jsx";
import TabelDocumente from "./TabelDocumente.jsx";
import VizualizatorDocument from "./VizualizatorDocument.jsx";
import { listaDocumente, sincronizeaza } from "./comenzi.js";
import { cheieTip, chipuriTip, cuValoriComune, documenteVizibile } from "./documente.js";
import { mesajSincronizare } from "./mesaje.js";
import { useComanda } from "./useComanda.js";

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
      const noi = Array.isArray(lista) ? cuValoriComune(lista) : [];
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
      <BaraDocumente
        filtru={filtru}
        onFiltru={setFiltru}
        cautare={cautare}
        onCauta={cauta}
        poateCiti={vizibile.length > 0}
        onCiteste={() => setPozitieVizualizator(0)}
        seSincronizeaza={seSincronizeaza}
        onSincronizeaza={sincronizare}
      />
      <ChipuriTip chipuri={chipuri} tipAles={tipAles} total={incarcate.length} onAlege={alegeTipul} />
      <BaraSelectie cate={selectie.length} onSemneaza={semneazaSelectia} />

      {vizibile.length === 0 ? (
        <DocumenteGoale
          ascunse={incarcate.length > 0}
          filtru={filtru}
          onStergeCautarea={() => {
            setCautare("");
            setTipAles("toate");
          }}
          seSincronizeaza={seSincronizeaza}
          onSincronizeaza={sincronizare}
        />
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
