import { useEffect, useRef, useState } from "react";
import { ChevronLeft, ChevronRight, CircleCheck, LoaderCircle, PenLine, RotateCcw, X } from "lucide-react";
import { continutDocument, marcheazaAcceptat } from "./comenzi.js";

function octetiDinBase64(text) {
  const binar = atob(text);
  const octeti = new Uint8Array(binar.length);
  for (let i = 0; i < binar.length; i += 1) octeti[i] = binar.charCodeAt(i);
  return octeti;
}

const inLista = (i, lungime) => Math.max(0, Math.min(i, lungime - 1));

// Keys typed into a field (the token PIN of a dialog above the viewer) are
// the field's, not the viewer's.
const inCamp = (tinta) => tinta instanceof Element && tinta.closest("input, textarea, select") !== null;

export default function VizualizatorDocument({ documente, indexInitial = 0, onInchide, onEroare, onSchimbat, onSemneaza }) {
  const [pozitieCeruta, setPozitie] = useState(() => inLista(indexInitial, documente.length));
  const [adresa, setAdresa] = useState(null);
  const [seIncarca, setSeIncarca] = useState(true);
  const [ocupat, setOcupat] = useState(false);
  const ocupatAcum = useRef(false);

  const pozitie = inLista(pozitieCeruta, documente.length);
  const document = documente[pozitie];
  const id = document?.id;

  // What the handlers of keys and async steps must see now, not at the
  // render that created them.
  const acum = useRef({});
  acum.current = { pozitie, lungime: documente.length, onInchide };

  useEffect(() => {
    if (pozitieCeruta !== pozitie) setPozitie(pozitie);
  }, [pozitieCeruta, pozitie]);

  useEffect(() => {
    if (id === undefined) return undefined;
    let activ = true;
    let url = null;
    setSeIncarca(true);
    setAdresa(null);
    continutDocument(id).then(
      (base64) => {
        if (!activ) return;
        url = URL.createObjectURL(new Blob([octetiDinBase64(base64)], { type: "application/pdf" }));
        setAdresa(url);
        setSeIncarca(false);
      },
      async (e) => {
        if (!activ) return;
        await onEroare(e);
        if (activ) setSeIncarca(false);
      },
    );
    return () => {
      activ = false;
      if (url) URL.revokeObjectURL(url);
    };
    // onEroare is stable; a new list with the same document loads nothing.
  }, [id]);

  const mergiLa = (i) => setPozitie(inLista(i, acum.current.lungime));

  // Judged on the position and list as they stood when the step began.
  const treciMaiDeparte = (dela, lungimeAtunci) => {
    if (dela >= lungimeAtunci - 1) acum.current.onInchide();
    else mergiLa(dela + 1);
  };

  useEffect(() => {
    const laTasta = (e) => {
      if (inCamp(e.target)) return;
      const { pozitie: p, lungime } = acum.current;
      if (e.key === "Escape") acum.current.onInchide();
      else if (e.key === "ArrowRight" && p < lungime - 1) mergiLa(p + 1);
      else if (e.key === "ArrowLeft" && p > 0) mergiLa(p - 1);
    };
    window.addEventListener("keydown", laTasta);
    return () => window.removeEventListener("keydown", laTasta);
  }, []);

  const pas = async (lucru, maiDeparte) => {
    if (ocupatAcum.current || !document) return;
    ocupatAcum.current = true;
    setOcupat(true);
    const dela = pozitie;
    const lungime = documente.length;
    try {
      const reusit = await lucru(document.id);
      if (!reusit) return;
      await onSchimbat();
      if (maiDeparte) treciMaiDeparte(dela, lungime);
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

  const semneazaAcum = async (idDoc) => {
    onSemneaza([idDoc]);
    return true;
  };

  if (!document) return null;
  const semnat = document.stare === "semnat_local" || document.stare === "trimis";
  const acceptat = document.stare === "acceptat";
  const ultima = pozitie === documente.length - 1;
  const subtitlu = [document.tip_eticheta, document.copil, document.scoala].filter((x, i) => i === 0 || x).join(" · ");

  return (
    <div
      id="vizualizator"
      className="fixed inset-0 z-30 flex items-center justify-center bg-slate-900/70 p-4"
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
            disabled={pozitie === 0}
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
            disabled={ultima}
            onClick={() => mergiLa(pozitie + 1)}
          >
            <ChevronRight size={16} />
          </button>
          <button type="button" className="buton-sters" onClick={onInchide}>
            <X size={16} /> Închide
          </button>
        </div>
        <div className="relative flex-1 bg-slate-100">
          {seIncarca && (
            <div className="flex h-full items-center justify-center gap-2 text-slate-500">
              <LoaderCircle size={20} className="animate-spin" /> Se aduce documentul…
            </div>
          )}
          {adresa && <iframe src={adresa} title={document.titlu} className="absolute inset-0 h-full w-full border-0" />}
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
              <button type="button" className="buton-sters" disabled={ocupat} onClick={() => pas(marcheaza(false), false)}>
                <RotateCcw size={16} /> Retrage acceptul
              </button>
            </>
          ) : (
            <button type="button" className="buton-sters" disabled={ocupat} onClick={() => pas(marcheaza(true), true)}>
              <CircleCheck size={16} /> Acceptă și treci mai departe
            </button>
          )}
          <div className="ml-auto flex gap-2">
            <button type="button" className="buton-sters" onClick={() => treciMaiDeparte(pozitie, documente.length)}>
              {ultima ? "Gata" : "Următorul"} <ChevronRight size={16} />
            </button>
            {!semnat && (
              <button type="button" className="buton-principal" disabled={ocupat} onClick={() => pas(semneazaAcum, true)}>
                <PenLine size={16} /> {ocupat ? "Se semnează…" : "Semnează acum"}
              </button>
            )}
          </div>
        </div>
      </div>
    </div>
  );
}
