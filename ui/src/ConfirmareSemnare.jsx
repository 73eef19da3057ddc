import { useEffect, useRef, useState } from "react";
import { KeyRound, Usb } from "lucide-react";
import CampPin from "./CampPin.jsx";
import DialogModal from "./DialogModal.jsx";

// `documente`: the records about to be signed; one alone is named.
export default function ConfirmareSemnare({ documente, certificat, onConfirma, onRenunta }) {
  const cate = documente.length;
  const unul = cate === 1 ? documente[0] : null;
  const [pin, setPin] = useState("");
  // The PIN goes once: a second Enter before the dialog is gone sends nothing.
  const trimis = useRef(false);
  const campPin = useRef(null);

  useEffect(() => {
    campPin.current?.focus();
  }, []);

  const trimite = (ev) => {
    ev.preventDefault();
    if (pin === "" || trimis.current) return;
    trimis.current = true;
    onConfirma(pin);
  };

  return (
    <DialogModal
      aria-labelledby="titlu-confirmare"
      onEscape={onRenunta}
      className="card w-full max-w-sm p-0 backdrop:bg-slate-900/70"
    >
      <form id="confirmare-semnare" onSubmit={trimite} className="p-6">
        <div className="mb-4 flex flex-col items-center text-center text-zulvo-700">
          <Usb size={40} />
          <h2 id="titlu-confirmare" className="mt-2 text-lg font-semibold">
            Semnare cu token
          </h2>
          <p className="mt-1 text-sm text-slate-500">
            {cate === 1 ? "Se semnează un document" : `Se semnează ${cate} documente`} cu certificatul lui{" "}
            <strong>{certificat?.titular || "dumneavoastră"}</strong>.
          </p>
          {unul && (
            <p id="documentul-semnat" className="mt-2 text-sm text-slate-700">
              <span className="font-medium">{unul.titlu}</span>
              {unul.copil ? ` · ${unul.copil}` : ""}
            </p>
          )}
        </div>
        <CampPin
          id="pintoken"
          ref={campPin}
          token
          className="camp text-center text-xl tracking-[0.3em]"
          valoare={pin}
          onSchimba={setPin}
        />
        <p className="mt-2 text-xs text-slate-500">
          Se cere o singură dată pentru tot teancul. Nu e PIN-ul aplicației, ci cel primit de la furnizorul
          certificatului.
        </p>
        <div className="mt-4 grid grid-cols-2 gap-3">
          <button type="button" className="buton-sters justify-center" onClick={onRenunta}>
            Renunț
          </button>
          <button type="submit" className="buton-principal justify-center" disabled={pin === ""}>
            <KeyRound size={16} /> Semnează
          </button>
        </div>
      </form>
    </DialogModal>
  );
}
