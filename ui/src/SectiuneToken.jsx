import { useState } from "react";
import { BadgeCheck, Usb } from "lucide-react";
import DialogToken from "./DialogToken.jsx";
import { mesajCertificatAles } from "./mesaje.js";

export default function SectiuneToken({ onMesaj, ales, onAles }) {
  const [deschis, setDeschis] = useState(false);
  const areCertificat = Boolean(ales?.certificat);

  return (
    <div className="mx-auto max-w-3xl">
      <div className="card p-6">
        <h2 className="mb-4 flex items-center gap-2 font-semibold text-slate-800">
          <Usb size={20} /> Tokenul de semnătură
        </h2>
        {areCertificat ? (
          <>
            <div id="certificat-ales" className="mb-3 flex items-center gap-3 rounded-lg border border-green-200 bg-green-50 p-3">
              <BadgeCheck size={22} className="shrink-0 text-green-600" />
              <div>
                <div className="font-medium text-slate-800">Semnați ca {ales.titular}</div>
                <div className="text-xs text-slate-600">
                  {ales.furnizor} · slot {ales.slot}
                </div>
              </div>
            </div>
            <p className="mb-3 text-sm text-slate-600">
              Alegerea ține cât ține sesiunea. La semnare se cere PIN-ul tokenului — o singură dată pentru tot teancul.
            </p>
            <button type="button" className="buton-sters" onClick={() => setDeschis(true)}>
              Schimbă tokenul sau certificatul
            </button>
          </>
        ) : (
          <>
            <p className="mb-3 text-sm text-slate-600">
              Nu e ales niciun certificat. Introduceți tokenul în USB și alegeți certificatul cu care semnați. Dacă
              începeți semnarea fără să fi ales, fereastra apare oricum atunci — nu pierdeți lista de documente.
            </p>
            <button type="button" className="buton-principal" onClick={() => setDeschis(true)}>
              <Usb size={16} /> Alege tokenul și certificatul
            </button>
          </>
        )}
        <p className="mt-4 text-xs text-slate-500">
          Aplicația caută singură driverele cunoscute (DigiSign, certSIGN, Trans Sped, Alfasign, CertDigital, Thales,
          OpenSC). Driverul trebuie să fie cel pe 64 de biți.
        </p>
      </div>
      {deschis && (
        <DialogToken
          ales={ales}
          onInchide={() => setDeschis(false)}
          onAles={(alegere) => {
            onAles(alegere);
            setDeschis(false);
            onMesaj(mesajCertificatAles(alegere.titular));
          }}
        />
      )}
    </div>
  );
}
