import { useCallback, useState } from "react";
import AntetAplicatie from "./AntetAplicatie.jsx";
import CasetaMesaj from "./CasetaMesaj.jsx";
import DialoguriSemnare from "./DialoguriSemnare.jsx";
import EcranAutentificare from "./EcranAutentificare.jsx";
import EcranIncarcare from "./EcranIncarcare.jsx";
import EcranPin from "./EcranPin.jsx";
import SectiuneDocumente from "./SectiuneDocumente.jsx";
import SectiuneSetari from "./SectiuneSetari.jsx";
import SectiuneTeanc from "./SectiuneTeanc.jsx";
import SectiuneToken from "./SectiuneToken.jsx";
import { useActivitate } from "./useActivitate.js";
import { useSemnare } from "./useSemnare.js";
import { useStareAplicatie } from "./useStareAplicatie.js";

export default function Aplicatie() {
  const { stare, mesaj, setMesaj, ceas, reincarcaStarea, trateazaEroarea, onReusit, onBlocheaza } = useStareAplicatie();
  const [sectiune, setSectiune] = useState("documente");
  const semnare = useSemnare(setMesaj, trateazaEroarea);
  useActivitate(stare?.descuiat === true, ceas);

  const onMesaj = useCallback((m) => setMesaj(m ?? null), [setMesaj]);

  if (!stare) return <EcranIncarcare mesaj={mesaj} onReincearca={reincarcaStarea} />;

  if (!stare.are_pin || !stare.descuiat) {
    return <EcranPin primaPornire={!stare.are_pin} mesaj={mesaj} onMesaj={onMesaj} onReusit={onReusit} />;
  }

  if (!stare.autentificat) {
    return (
      <EcranAutentificare
        serverInitial={stare.server}
        emailInitial={stare.cont?.email}
        mesaj={mesaj}
        onMesaj={onMesaj}
        onEroare={trateazaEroarea}
        onReusit={onReusit}
      />
    );
  }

  const caseta = mesaj && <CasetaMesaj {...mesaj} onInchide={() => setMesaj(null)} />;
  return (
    <div className="flex h-screen flex-col">
      <AntetAplicatie
        cont={stare.cont}
        versiune={stare.versiune}
        ceas={ceas}
        sectiune={sectiune}
        onSectiune={setSectiune}
        onBlocheaza={onBlocheaza}
      />
      <main className="flex-1 overflow-auto p-6">
        {/* The documents section shows the banner itself: over its viewer while that is open. */}
        {sectiune !== "documente" && caseta}
        {sectiune === "documente" && (
          <SectiuneDocumente
            onMesaj={onMesaj}
            onEroare={trateazaEroarea}
            semnal={semnare.semnal}
            onSemneaza={semnare.onSemneaza}
            caseta={caseta}
            semnareInCurs={semnare.semnareInCurs}
          />
        )}
        {sectiune === "teanc" && <SectiuneTeanc onMesaj={onMesaj} onEroare={trateazaEroarea} />}
        {sectiune === "token" && (
          <SectiuneToken onMesaj={onMesaj} onEroare={trateazaEroarea} ales={semnare.ales} onAles={semnare.setAles} />
        )}
        {sectiune === "setari" && (
          <SectiuneSetari stare={stare} onMesaj={onMesaj} onEroare={trateazaEroarea} onSchimbat={reincarcaStarea} />
        )}
      </main>
      <DialoguriSemnare semnare={semnare} />
    </div>
  );
}
