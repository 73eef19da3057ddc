import { useEffect, useRef, useState } from "react";
import { KeyRound, ShieldCheck, TriangleAlert } from "lucide-react";
import CampPin, { PIN_MAXIM, PIN_MINIM } from "./CampPin.jsx";
import CasetaMesaj from "./CasetaMesaj.jsx";
import { descuie, seteazaPin, uitaPinul } from "./comenzi.js";
import { useComanda } from "./useComanda.js";

const CLASA_PIN = "camp text-center text-2xl tracking-[0.5em]";

function Fundal({ latime, children }) {
  return (
    <div className="grid min-h-screen place-items-center bg-gradient-to-br from-zulvo-700 to-zulvo-900 p-6">
      <div className={`card w-full ${latime} p-8`}>{children}</div>
    </div>
  );
}

export default function EcranPin({ primaPornire, mesaj, onMesaj, onReusit }) {
  const [pin, setPin] = useState("");
  const [confirmare, setConfirmare] = useState("");
  const [uitat, setUitat] = useState(false);
  const campPin = useRef(null);
  // One flag for the three commands: none starts while another runs.
  const { ocupat, ruleaza } = useComanda();

  const focus = () => campPin.current?.focus();

  useEffect(() => {
    if (!uitat) focus();
  }, [primaPornire, uitat]);

  const trimite = (ev) => {
    ev.preventDefault();
    if (pin.length < PIN_MINIM) return;
    ruleaza(async () => {
      if (primaPornire && pin !== confirmare) {
        onMesaj({ fel: "eroare", text: "Cele două PIN-uri nu sunt la fel." });
        return;
      }
      const deTrimis = pin;
      try {
        await (primaPornire ? seteazaPin(deTrimis) : descuie(deTrimis));
        setPin("");
        setConfirmare("");
        await onReusit();
      } catch (e) {
        setPin("");
        setConfirmare("");
        // After a wrong PIN the state is read again: the eighth one has wiped
        // the data and the screen must turn to first start.
        if (!primaPornire) await onReusit();
        onMesaj({ fel: "eroare", text: e.message });
        focus();
      }
    });
  };

  const sterge = () =>
    ruleaza(async () => {
      try {
        await uitaPinul();
        setPin("");
        setConfirmare("");
        setUitat(false);
        await onReusit();
        onMesaj({
          fel: "info",
          text: "Datele locale au fost șterse. Alegeți un PIN nou, apoi autentificați-vă cu emailul și parola.",
        });
      } catch (e) {
        onMesaj({ fel: "eroare", text: e.message });
      }
    });

  if (uitat) {
    return (
      <Fundal latime="max-w-md">
        <div className="mb-4 flex flex-col items-center text-amber-600">
          <TriangleAlert size={40} />
          <h1 className="mt-2 text-xl font-semibold text-slate-800">Ați uitat PIN-ul</h1>
        </div>
        <p className="mb-4 text-sm text-slate-600">
          PIN-ul nu poate fi recuperat: cu el este încuiată cheia care descifrează documentele păstrate pe acest
          calculator. Se poate însă lua totul de la capăt.
        </p>
        <ol className="mb-4 space-y-2 text-sm text-slate-700">
          <li>
            <span className="font-semibold text-zulvo-600">1.</span> Se șterg documentele descărcate și setările de pe
            acest calculator.
          </li>
          <li>
            <span className="font-semibold text-zulvo-600">2.</span> Alegeți un PIN nou.
          </li>
          <li>
            <span className="font-semibold text-zulvo-600">3.</span> Vă autentificați din nou cu emailul și parola, iar
            documentele se descarcă de pe server.
          </li>
        </ol>
        <div className="mb-6 rounded-lg bg-slate-50 p-3 text-sm text-slate-700">
          <strong>Nu pierdeți nimic definitiv.</strong> Documentele rămân întregi pe serverul ZULVO, inclusiv cele
          semnate și trimise. Se pierde doar copia locală, care oricum nu mai poate fi deschisă fără PIN.
        </div>
        <div className="grid grid-cols-2 gap-3">
          <button type="button" className="buton-sters justify-center" disabled={ocupat} onClick={() => setUitat(false)}>
            Înapoi, îmi amintesc PIN-ul
          </button>
          <button type="button" className="buton-rosu justify-center" disabled={ocupat} aria-busy={ocupat} onClick={sterge}>
            {ocupat ? "Se șterge…" : "Șterg și reiau"}
          </button>
        </div>
      </Fundal>
    );
  }

  return (
    <Fundal latime="max-w-sm">
      <div className="mb-6 flex flex-col items-center text-center text-zulvo-700">
        <ShieldCheck size={40} />
        <h1 className="mt-2 text-xl font-semibold">ZULVO Ziri</h1>
        <p className="mt-1 text-sm text-slate-500">
          {primaPornire
            ? "Alegeți un PIN. Cu el se descuie documentele păstrate pe acest calculator."
            : "Introduceți PIN-ul pentru a continua."}
        </p>
      </div>
      {mesaj && <CasetaMesaj {...mesaj} />}
      <form onSubmit={trimite} className="space-y-4">
        <div>
          <CampPin
            id="pin"
            eticheta={`PIN (${PIN_MINIM}–${PIN_MAXIM} cifre)`}
            ref={campPin}
            autoComplete="off"
            className={CLASA_PIN}
            valoare={pin}
            onSchimba={setPin}
          />
        </div>
        {primaPornire && (
          <div>
            <CampPin
              id="confirmare"
              eticheta="Repetați PIN-ul"
              autoComplete="off"
              className={CLASA_PIN}
              valoare={confirmare}
              onSchimba={setConfirmare}
            />
          </div>
        )}
        {primaPornire && (
          <p className="text-xs text-slate-500">
            PIN-ul nu se poate recupera. Dacă îl uitați, datele locale se șterg și vă autentificați din nou — documentele
            rămân întregi pe serverul ZULVO.
          </p>
        )}
        <button
          type="submit"
          className="buton-principal w-full justify-center"
          disabled={ocupat || pin.length < PIN_MINIM}
          aria-busy={ocupat}
        >
          <KeyRound size={16} />
          {primaPornire ? "Setează PIN-ul" : "Descuie"}
        </button>
        {!primaPornire && (
          <button
            type="button"
            disabled={ocupat}
            className="w-full text-sm text-zulvo-600 hover:underline disabled:opacity-50"
            onClick={() => {
              onMesaj(null);
              setUitat(true);
            }}
          >
            Am uitat PIN-ul
          </button>
        )}
      </form>
    </Fundal>
  );
}
