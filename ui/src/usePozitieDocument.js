import { useState } from "react";

const inLista = (i, lungime) => Math.max(0, Math.min(i, lungime - 1));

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

// Where in `documente` the viewer stands, and its moves.
export function usePozitieDocument(documente, indexInitial, onInchide) {
  const [cerut, setCerut] = useState(() => {
    const i = inLista(indexInitial, documente.length);
    return { ids: documente[i] ? [documente[i].id] : [], rezerva: i };
  });
  const pozitie = pozitiaCeruta(cerut, documente);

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

  return { pozitie, mergiLa, treciMaiDeparte };
}
