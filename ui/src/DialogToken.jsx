import { useCallback, useEffect, useRef, useState } from "react";
import { BadgeCheck, KeyRound, Search, Usb, X } from "lucide-react";
import CampPin from "./CampPin.jsx";
import CasetaMesaj from "./CasetaMesaj.jsx";
import DialogModal from "./DialogModal.jsx";
import { certificateToken, detecteazaTokenuri } from "./comenzi.js";
import { rezultatDetectare, subtitluDialogToken } from "./mesaje.js";
import { useComanda } from "./useComanda.js";

// A certificate outside its validity is listed, marked, and not taken by itself.
const poateSemna = (c) => !c.expirat && !c.inca_nevalabil;
const semnCertificat = (c) => (c.expirat ? " (EXPIRAT)" : c.inca_nevalabil ? " (NU E ÎNCĂ VALABIL)" : "");

export default function DialogToken({ ales, pentruSemnare = 0, onAles, onInchide }) {
  const [drivere, setDrivere] = useState(null);
  const [alegere, setAlegere] = useState(() =>
    ales ? { cale: ales.cale, furnizor: ales.furnizor, slot: ales.slot } : null,
  );
  const [pin, setPin] = useState("");
  const [certificate, setCertificate] = useState([]);
  const [mesaj, setMesaj] = useState(null);
  const { ocupat: seCiteste, ruleaza } = useComanda();
  const { ocupat: seCauta, ruleaza: ruleazaCautarea } = useComanda((e) => setMesaj({ fel: "eroare", text: e.message }));
  const campPin = useRef(null);

  const cauta = useCallback(
    () =>
      ruleazaCautarea(async () => {
        setCertificate([]);
        const raspuns = await detecteazaTokenuri();
        const lista = Array.isArray(raspuns) ? raspuns : [];
        setDrivere(lista);
        const { alegere: noua, mesaj: m } = rezultatDetectare(lista);
        setAlegere(noua);
        setMesaj(m);
      }),
    [ruleazaCautarea],
  );

  // One detection when the dialog opens (`cauta` never changes); later ones
  // come from the button.
  useEffect(() => {
    cauta();
  }, [cauta]);

  const citeste = (ev) => {
    ev.preventDefault();
    if (!alegere) return;
    ruleaza(async () => {
      try {
        const lista = await certificateToken(alegere.cale, alegere.slot, pin);
        setCertificate(lista);
        setPin("");
        if (lista.length === 1 && poateSemna(lista[0])) alege(lista[0]);
        else setMesaj({ fel: "succes", text: "Alegeți certificatul cu care semnați." });
      } catch (e) {
        setMesaj({ fel: "eroare", text: e.message });
      }
    });
  };

  const alege = (c) =>
    onAles({ cale: alegere.cale, furnizor: alegere.furnizor, slot: alegere.slot, certificat: c.id, titular: c.titular });

  const arataPin = alegere !== null && certificate.length === 0;
  useEffect(() => {
    if (arataPin) campPin.current?.focus();
  }, [arataPin]);

  return (
    <DialogModal
      id="dialog-token"
      aria-labelledby="titlu-dialog-token"
      onEscape={onInchide}
      className="card max-h-[90vh] w-full max-w-lg overflow-y-auto p-6 backdrop:bg-slate-900/70"
    >
        <div className="mb-4 flex items-start gap-3">
          <Usb size={24} className="mt-0.5 shrink-0 text-zulvo-700" />
          <div className="flex-1">
            <h2 id="titlu-dialog-token" className="font-semibold text-slate-800">
              Tokenul de semnătură
            </h2>
            <p className="text-sm text-slate-500">{subtitluDialogToken(pentruSemnare)}</p>
          </div>
          <button type="button" title="Închide" aria-label="Închide" className="text-slate-400 hover:text-slate-700" onClick={onInchide}>
            <X size={18} />
          </button>
        </div>
        {mesaj && <CasetaMesaj {...mesaj} />}
        <button type="button" className="buton-sters mb-4" disabled={seCauta} onClick={cauta}>
          <Search size={16} /> {seCauta ? "Se caută…" : "Caută din nou"}
        </button>
        {drivere && drivere.length > 0 && (
          <div className="space-y-3">
            {drivere.map((d) => {
              const aici = alegere?.cale === d.cale;
              return (
                <div
                  key={d.cale}
                  className={`driver rounded-lg border p-3 ${aici ? "border-zulvo-500 bg-zulvo-50" : "border-slate-200"}`}
                >
                  <div className="font-medium text-slate-800">{d.furnizor}</div>
                  <div className="break-all text-xs text-slate-500">{d.cale}</div>
                  {d.eroare != null && <div className="text-xs text-red-600">{d.eroare}</div>}
                  {!d.tokenuri || d.tokenuri.length === 0 ? (
                    <div className="mt-1 text-xs text-amber-700">driver instalat, dar niciun token introdus</div>
                  ) : (
                    <div className="mt-2 space-y-2">
                      {d.tokenuri.map((t) => {
                        const alesAcum = aici && alegere.slot === t.slot;
                        return (
                          <button
                            key={t.slot}
                            type="button"
                            data-ales={alesAcum ? "da" : undefined}
                            className={`token flex w-full items-center gap-3 rounded-lg bg-white px-3 py-2 text-left shadow-sm hover:bg-slate-50 ${alesAcum ? "ring-1 ring-blue-500/50" : ""}`}
                            onClick={() => {
                              setAlegere({ cale: d.cale, furnizor: d.furnizor, slot: t.slot });
                              setCertificate([]);
                            }}
                          >
                            <BadgeCheck size={18} className="shrink-0 text-green-600" />
                            <div>
                              <div className="font-medium text-slate-800">{t.eticheta || "token"}</div>
                              <div className="text-xs text-slate-500">
                                {t.fabricant} · seria {t.serie}
                              </div>
                            </div>
                          </button>
                        );
                      })}
                    </div>
                  )}
                </div>
              );
            })}
          </div>
        )}
        {arataPin && (
          <form onSubmit={citeste} className="mt-4 border-t border-slate-200 pt-4">
            <CampPin
              id="pintoken-modal"
                  ref={campPin}
              token
              className="camp w-48"
              valoare={pin}
              onSchimba={setPin}
            >
              <button type="submit" className="buton-principal" disabled={seCiteste || pin === ""} aria-busy={seCiteste}>
                <KeyRound size={16} /> {seCiteste ? "Se citește…" : "Citește certificatele"}
              </button>
            </CampPin>
            <p className="mt-2 text-xs text-slate-500">
              E PIN-ul primit de la furnizorul certificatului, nu PIN-ul aplicației. Nu se salvează nicăieri.
            </p>
          </form>
        )}
        {certificate.length > 0 && (
          <div className="mt-4 space-y-2 border-t border-slate-200 pt-4">
            {/* A certificate may come without an id; the position keeps keys apart. */}
            {certificate.map((c, i) => (
              <button
                key={`${i}:${c.id}`}
                type="button"
                className={`certificat block w-full rounded-lg border p-3 text-left ${c.id === ales?.certificat ? "border-zulvo-500 bg-zulvo-50" : "border-slate-200"}`}
                onClick={() => alege(c)}
              >
                <div className="font-medium text-slate-800">{c.titular}</div>
                <div className="text-xs text-slate-500">emis de {c.emitent}</div>
                <div className={`text-xs ${poateSemna(c) ? "text-slate-500" : "text-red-600"}`}>
                  valabil {c.valabil_de_la} – {c.valabil_pana_la}
                  {semnCertificat(c)}
                </div>
              </button>
            ))}
          </div>
        )}
    </DialogModal>
  );
}
