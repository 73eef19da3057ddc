import { useCallback, useState } from "react";
import { semneazaDocumente } from "./comenzi.js";
import { mesajCertificatAles, mesajInceputSemnare, mesajRezultatSemnare } from "./mesaje.js";
import { useComanda } from "./useComanda.js";

// A signing run: the certificate chosen for the session, the documents
// waiting for a certificate or for the token PIN (as records, so that the
// confirmation can name them), and the run itself. `semnal` is raised after
// every run that signed.
export function useSemnare(setMesaj, trateazaEroarea) {
  const [ales, setAles] = useState(null);
  const [semnal, setSemnal] = useState(0);
  const [deCertificat, setDeCertificat] = useState(null);
  const [deConfirmat, setDeConfirmat] = useState(null);
  const { ocupat: seSemneaza, ruleaza: ruleazaSemnarea } = useComanda();

  const onSemneaza = useCallback(
    (documente) => {
      if (!documente || documente.length === 0) return;
      // A banner from before (a sync, an earlier run) speaks of something
      // else; inside the viewer it would stay over the whole reading.
      setMesaj(null);
      if (!ales?.certificat) setDeCertificat([...documente]);
      else setDeConfirmat([...documente]);
    },
    [ales, setMesaj],
  );

  const laCertificat = (alegere) => {
    const documente = deCertificat;
    setAles(alegere);
    setDeCertificat(null);
    setMesaj(mesajCertificatAles(alegere.titular));
    setDeConfirmat(documente);
  };

  const laConfirmare = (pinToken) => {
    const documente = deConfirmat;
    setDeConfirmat(null);
    if (!documente) return;
    // A run at a time: a second confirmation while one signs sends nothing.
    ruleazaSemnarea(async () => {
      setMesaj(mesajInceputSemnare(documente.length));
      // A run that fails as a whole (token PIN, token gone) signed nothing:
      // the list and the user's selection stay as they are.
      let aSemnat = false;
      try {
        const rezultat = await semneazaDocumente(
          documente.map((d) => d.id),
          ales.cale,
          ales.slot,
          pinToken,
          ales.certificat,
        );
        aSemnat = true;
        setMesaj(mesajRezultatSemnare(rezultat));
      } catch (e) {
        await trateazaEroarea(e);
      } finally {
        if (aSemnat) setSemnal((s) => s + 1);
      }
    });
  };

  return {
    ales,
    setAles,
    semnal,
    onSemneaza,
    deCertificat,
    deConfirmat,
    seSemneaza,
    semnareInCurs: deCertificat !== null || deConfirmat !== null || seSemneaza,
    laCertificat,
    laConfirmare,
    renuntaLaCertificat: () => setDeCertificat(null),
    renuntaLaConfirmare: () => setDeConfirmat(null),
  };
}
