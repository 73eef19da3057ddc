import { useEffect, useRef, useState } from "react";
import ActiuniVizualizator from "./ActiuniVizualizator.jsx";
import BaraVizualizator from "./BaraVizualizator.jsx";
import CadruDocument from "./CadruDocument.jsx";
import { useComanda } from "./useComanda.js";
import { usePozitieDocument } from "./usePozitieDocument.js";
import { useTastaturaVizualizator } from "./useTastaturaVizualizator.js";
import { continutDocument, marcheazaAcceptat } from "./comenzi.js";

// The engine's own decoder, where it has one, goes straight to the bytes,
// without a binary string as large as the file on the way.
function octetiDinBase64(text) {
  if (typeof Uint8Array.fromBase64 === "function") return Uint8Array.fromBase64(text);
  const binar = atob(text);
  const octeti = new Uint8Array(binar.length);
  for (let i = 0; i < binar.length; i += 1) octeti[i] = binar.charCodeAt(i);
  return octeti;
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
  const { pozitie, mergiLa, treciMaiDeparte } = usePozitieDocument(documente, indexInitial, onInchide);
  const [incarcat, setIncarcat] = useState({ id: undefined, adresa: null });
  // One step (accept, withdraw) at a time.
  const { ocupat, ruleaza } = useComanda(onEroare);

  const document = documente[pozitie];
  const id = document?.id;
  const seIncarca = incarcat.id !== id;
  const adresa = seIncarca ? null : incarcat.adresa;

  const { radacina, laPesteCadru } = useTastaturaVizualizator((e) => {
    // While a document of the viewer is being signed, the viewer stays on it.
    if (semnareInCurs) return;
    if (e.key === "Escape") onInchide();
    else if (e.key === "ArrowRight" && pozitie < documente.length - 1) mergiLa(pozitie + 1);
    else if (e.key === "ArrowLeft" && pozitie > 0) mergiLa(pozitie - 1);
  });

  const laEroare = useRef(onEroare);
  useEffect(() => {
    laEroare.current = onEroare;
  });

  useEffect(() => {
    if (id === undefined) return undefined;
    let activ = true;
    let url = null;
    continutDocument(id).then(
      (base64) => {
        if (!activ) return;
        url = URL.createObjectURL(new Blob([octetiDinBase64(base64)], { type: "application/pdf" }));
        setIncarcat({ id, adresa: url });
      },
      async (e) => {
        if (!activ) return;
        await laEroare.current(e);
        if (activ) setIncarcat({ id, adresa: null });
      },
    );
    return () => {
      activ = false;
      if (url) {
        URL.revokeObjectURL(url);
        // A later return to this document must not show the released address.
        setIncarcat((x) => (x.adresa === url ? { id: undefined, adresa: null } : x));
      }
    };
  }, [id]);

  // `maiDeparte` steps on once the list is reloaded, from where the step began.
  const marcheaza = (acceptat, maiDeparte) => {
    if (!document) return;
    const vazute = documente.map((d) => d.id);
    const dela = pozitie;
    ruleaza(async () => {
      await marcheazaAcceptat(document.id, acceptat);
      await onSchimbat();
      if (maiDeparte) treciMaiDeparte(vazute, dela);
    });
  };

  // The viewer stays on the document while it is signed; the reload at
  // the end of the run decides what it shows next.
  const semneazaAcum = () => {
    mergiLa(pozitie);
    onSemneaza([document]);
  };

  if (!document) return null;
  const ultima = pozitie === documente.length - 1;

  return (
    <div
      id="vizualizator"
      ref={radacina}
      tabIndex={-1}
      className="fixed inset-0 z-30 flex items-center justify-center bg-slate-900/70 p-4 outline-none"
      onClick={(e) => e.target === e.currentTarget && onInchide()}
    >
      <div className="flex h-full w-full max-w-6xl flex-col overflow-hidden rounded-xl bg-white shadow-2xl">
        <BaraVizualizator
          document={document}
          pozitie={pozitie}
          total={documente.length}
          semnareInCurs={semnareInCurs}
          onMergiLa={mergiLa}
          onInchide={onInchide}
        />
        {caseta && <div className="border-b border-slate-200 px-4 pt-3">{caseta}</div>}
        <CadruDocument
          seIncarca={seIncarca}
          adresa={adresa}
          titlu={document.titlu}
          semnareInCurs={semnareInCurs}
          onPeste={laPesteCadru}
        />
        <ActiuniVizualizator
          stare={document.stare}
          ultima={ultima}
          blocat={ocupat || semnareInCurs}
          semnareInCurs={semnareInCurs}
          onAccepta={() => marcheaza(true, true)}
          onRetrage={() => marcheaza(false, false)}
          onUrmatorul={() => treciMaiDeparte(documente.map((d) => d.id), pozitie)}
          onSemneaza={semneazaAcum}
        />
      </div>
    </div>
  );
}
