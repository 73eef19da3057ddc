import { useEffect, useRef, useState } from "react";
import ActiuniVizualizator from "./ActiuniVizualizator.jsx";
import BaraVizualizator from "./BaraVizualizator.jsx";
import CadruDocument from "./CadruDocument.jsx";
import { useComanda } from "./useComanda.js";
import { usePozitieDocument } from "./usePozitieDocument.js";
import { useTastaturaVizualizator } from "./useTastaturaVizualizator.js";
import { adresaDocument, marcheazaAcceptat } from "./comenzi.js";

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
