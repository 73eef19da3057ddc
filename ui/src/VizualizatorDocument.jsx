import { useEffect, useRef, useState } from "react";
import { ChevronLeft, ChevronRight, CircleCheck, LoaderCircle, PenLine, RotateCcw, X } from "lucide-react";
import { adresaDocument, marcheazaAcceptat } from "./comenzi.js";

const inLista = (i, lungime) => Math.max(0, Math.min(i, lungime - 1));

// Keys typed into a field (the token PIN of a dialog above the viewer) are
// the field's, not the viewer's.
const inCamp = (tinta) => tinta instanceof Element && tinta.closest("input, textarea, select") !== null;

// The viewer follows documents by id, since a reload may drop the shown one
// (a filter) or move it (the list is newest first): `ids` are the wanted
// documents in order of preference; when none of them is in the list, the
// position `rezerva` holds whichever document slid into it.
function pozitiaCeruta(cerut, documente) {
  for (const id of cerut.ids) {
    const i = documente.findIndex((d) => d.id === id);
    if (i >= 0) return i;
  }
  return inLista(cerut.rezerva, documente.length);
}

export default function VizualizatorDocument({
  documente,
  indexInitial = 0,
  caseta = null,
  semnareInCurs = false,
  onInchide,
  onEroare,
  onSchimbat,
  onSemneaza,
}) {
  const [cerut, setCerut] = useState(() => {
    const i = inLista(indexInitial, documente.length);
    return { ids: documente[i] ? [documente[i].id] : [], rezerva: i };
  });
  const [incarcat, setIncarcat] = useState({ id: undefined, adresa: null });
  const [ocupat, setOcupat] = useState(false);
  const ocupatAcum = useRef(false);

  const pozitie = pozitiaCeruta(cerut, documente);
  const document = documente[pozitie];
  const id = document?.id;
  const seIncarca = incarcat.id !== id;
  const adresa = seIncarca ? null : incarcat.adresa;

  const mergiLa = (i) => {
    const tinta = inLista(i, documente.length);
    setCerut({ ids: [documente[tinta].id], rezerva: tinta });
  };

  // Step on from position `dela` of the list as it stood then (`vazute`,
  // its ids): to the document that followed there, wherever the reload has
  // put it; the last one closes.
  const treciMaiDeparte = (vazute, dela) => {
    if (dela >= vazute.length - 1) onInchide();
    else setCerut({ ids: vazute.slice(dela + 1), rezerva: dela });
  };

  // The key listener lives as long as the viewer; it reads the current
  // render's moves through this.
  const taste = useRef(null);
  useEffect(() => {
    taste.current = (e) => {
      // While a document of the viewer is being signed, the viewer stays on it.
      if (inCamp(e.target) || semnareInCurs) return;
      if (e.key === "Escape") onInchide();
      else if (e.key === "ArrowRight" && pozitie < documente.length - 1) mergiLa(pozitie + 1);
      else if (e.key === "ArrowLeft" && pozitie > 0) mergiLa(pozitie - 1);
    };
  });
  useEffect(() => {
    const laTasta = (e) => taste.current?.(e);
    window.addEventListener("keydown", laTasta);
    return () => window.removeEventListener("keydown", laTasta);
  }, []);

  // The PDF frame may take the focus by itself when it lays the document
  // out (Chromium's viewer does), and the arrows would stop stepping. The
  // focus is taken back unless the pointer is over the frame: then the
  // user has clicked into the document to scroll it.
  const radacina = useRef(null);
  const pesteCadru = useRef(false);
  useEffect(() => {
    const laBlur = () =>
      setTimeout(() => {
        const activ = window.document.activeElement;
        if (activ instanceof HTMLIFrameElement && radacina.current?.contains(activ) && !pesteCadru.current)
          radacina.current.focus();
      });
    window.addEventListener("blur", laBlur);
    return () => window.removeEventListener("blur", laBlur);
  }, []);

  const laEroare = useRef(onEroare);
  useEffect(() => {
    laEroare.current = onEroare;
  });

  useEffect(() => {
    if (id === undefined) return undefined;
    let activ = true;
    adresaDocument(id).then(
      (adresa) => {
        if (activ) setIncarcat({ id, adresa });
      },
      async (e) => {
        if (!activ) return;
        await laEroare.current(e);
        if (activ) setIncarcat({ id, adresa: null });
      },
    );
    return () => {
      activ = false;
      // A later return to this document loads it again: the store may have
      // locked or dropped it since.
      setIncarcat((x) => (x.id === id ? { id: undefined, adresa: null } : x));
    };
  }, [id]);

  const pas = async (lucru, maiDeparte) => {
    if (ocupatAcum.current || !document) return;
    ocupatAcum.current = true;
    setOcupat(true);
    const vazute = documente.map((d) => d.id);
    const dela = pozitie;
    try {
      const reusit = await lucru(document.id);
      if (!reusit) return;
      await onSchimbat();
      if (maiDeparte) treciMaiDeparte(vazute, dela);
    } finally {
      ocupatAcum.current = false;
      setOcupat(false);
    }
  };

  const marcheaza = (acceptat) => async (idDoc) => {
    try {
      await marcheazaAcceptat(idDoc, acceptat);
      return true;
    } catch (e) {
      await onEroare(e);
      return false;
    }
  };

  // The viewer stays on the document while it is signed; the reload at
  // the end of the run decides what it shows next.
  const semneazaAcum = () => {
    setCerut({ ids: [document.id], rezerva: pozitie });
    onSemneaza([document]);
  };

  if (!document) return null;
  const semnat = document.stare === "semnat_local" || document.stare === "trimis";
  const acceptat = document.stare === "acceptat";
  const ultima = pozitie === documente.length - 1;
  const blocat = ocupat || semnareInCurs;
  const subtitlu = [document.tip_eticheta, document.copil, document.scoala].filter((x, i) => i === 0 || x).join(" · ");

  return (
    <div
      id="vizualizator"
      ref={radacina}
      tabIndex={-1}
      className="fixed inset-0 z-30 flex items-center justify-center bg-slate-900/70 p-4 outline-none"
      onClick={(e) => e.target === e.currentTarget && onInchide()}
    >
      <div className="flex h-full w-full max-w-6xl flex-col overflow-hidden rounded-xl bg-white shadow-2xl">
        <div className="flex items-center gap-3 border-b border-slate-200 px-4 py-3">
          <div className="min-w-0 flex-1">
            <div id="titlu-document" className="truncate font-medium text-slate-800">
              {document.titlu}
            </div>
            <div className="truncate text-xs text-slate-500">{subtitlu}</div>
          </div>
          <button
            type="button"
            className="buton-sters"
            title="Documentul anterior (←)"
            aria-label="Documentul anterior"
            disabled={pozitie === 0 || semnareInCurs}
            onClick={() => mergiLa(pozitie - 1)}
          >
            <ChevronLeft size={16} />
          </button>
          <span id="contor-documente" className="text-sm tabular-nums text-slate-600">
            {pozitie + 1} / {documente.length}
          </span>
          <button
            type="button"
            className="buton-sters"
            title="Documentul următor (→)"
            aria-label="Documentul următor"
            disabled={ultima || semnareInCurs}
            onClick={() => mergiLa(pozitie + 1)}
          >
            <ChevronRight size={16} />
          </button>
          <button type="button" className="buton-sters" onClick={onInchide}>
            <X size={16} /> Închide
          </button>
        </div>
        {caseta && <div className="border-b border-slate-200 px-4 pt-3">{caseta}</div>}
        <div className="relative flex-1 bg-slate-100">
          {seIncarca && (
            <div className="flex h-full items-center justify-center gap-2 text-slate-500">
              <LoaderCircle size={20} className="animate-spin" /> Se aduce documentul…
            </div>
          )}
          {adresa && (
            <iframe
              src={adresa}
              title={document.titlu}
              // Under the signing dialogs the frame is not shown: a PDF
              // viewer that takes the focus would get the keys typed for
              // them (Enter in Chromium's reloads the page).
              className={`absolute inset-0 h-full w-full border-0 ${semnareInCurs ? "hidden" : ""}`}
              onMouseEnter={() => (pesteCadru.current = true)}
              onMouseLeave={() => (pesteCadru.current = false)}
            />
          )}
        </div>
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
              <button type="button" className="buton-sters" disabled={blocat} onClick={() => pas(marcheaza(false), false)}>
                <RotateCcw size={16} /> Retrage acceptul
              </button>
            </>
          ) : (
            <button type="button" className="buton-sters" disabled={blocat} onClick={() => pas(marcheaza(true), true)}>
              <CircleCheck size={16} /> Acceptă și treci mai departe
            </button>
          )}
          <div className="ml-auto flex gap-2">
            <button
              type="button"
              className="buton-sters"
              disabled={semnareInCurs}
              onClick={() => treciMaiDeparte(documente.map((d) => d.id), pozitie)}
            >
              {ultima ? "Gata" : "Următorul"} <ChevronRight size={16} />
            </button>
            {!semnat && (
              <button type="button" className="buton-principal" disabled={blocat} onClick={semneazaAcum}>
                <PenLine size={16} /> {blocat ? "Se semnează…" : "Semnează acum"}
              </button>
            )}
          </div>
        </div>
      </div>
    </div>
  );
}
