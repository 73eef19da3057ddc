import { useEffect, useRef, useState } from "react";
import { KeyRound, LogOut, Timer } from "lucide-react";
import CampPin, { PIN_MINIM } from "./CampPin.jsx";
import { deconecteaza, schimbaInactivitatea, schimbaPinul } from "./comenzi.js";
import { focusPrimulGol } from "./focus.js";
import { useComanda } from "./useComanda.js";

function Titlu({ Icon, children }) {
  return (
    <h2 className="flex items-center gap-2 font-semibold text-slate-800">
      <Icon size={18} /> {children}
    </h2>
  );
}

export default function SectiuneSetari({ stare, onMesaj, onEroare, onSchimbat }) {
  const [minute, setMinute] = useState(() => String(stare?.minute_inactivitate ?? ""));
  const [pinVechi, setPinVechi] = useState("");
  const [pinNou, setPinNou] = useState("");
  const [pinRepetat, setPinRepetat] = useState("");
  const sectiune = useRef(null);

  useEffect(() => {
    focusPrimulGol(sectiune.current);
  }, []);

  // Each card sends once: a second click while its command runs does
  // nothing (a second PIN change would carry the PIN just replaced).
  const minuteC = useComanda(onEroare);
  const pinC = useComanda(onEroare);
  const iesireC = useComanda(onEroare);

  const salveazaMinute = (ev) => {
    ev.preventDefault();
    minuteC.ruleaza(async () => {
      await schimbaInactivitatea(Number(minute));
      onMesaj({ fel: "succes", text: `Aplicația se va bloca după ${minute} minute de inactivitate.` });
      await onSchimbat();
    });
  };

  const schimbaPin = (ev) => {
    ev.preventDefault();
    pinC.ruleaza(async () => {
      if (pinNou !== pinRepetat) {
        onMesaj({ fel: "eroare", text: "PIN-urile noi nu sunt la fel." });
        return;
      }
      await schimbaPinul(pinVechi, pinNou);
      setPinVechi("");
      setPinNou("");
      setPinRepetat("");
      onMesaj({ fel: "succes", text: "PIN-ul a fost schimbat." });
    });
  };

  const iesi = () =>
    iesireC.ruleaza(async () => {
      await deconecteaza();
      onMesaj({ fel: "info", text: "V-ați deconectat. Documentele păstrate pe acest calculator au fost șterse." });
      await onSchimbat();
    });

  return (
    <div ref={sectiune} className="mx-auto flex max-w-3xl flex-col gap-6">
      <form id="setari-minute" onSubmit={salveazaMinute} className="card p-6">
        <Titlu Icon={Timer}>Blocare automată</Titlu>
        <p className="mb-4 mt-1 text-sm text-slate-500">După câte minute fără activitate se cere din nou PIN-ul.</p>
        <div className="flex items-center gap-3">
          <input
            id="minute"
            type="number"
            min="1"
            max="120"
            // An empty field would be sent as 0, stored as 1 and quoted empty.
            required
            aria-label="Minute"
            className="camp w-28"
            value={minute}
            onChange={(e) => setMinute(e.target.value)}
          />
          <span className="text-sm text-slate-600">minute</span>
          <button type="submit" className="buton-principal ml-auto" disabled={minuteC.ocupat} aria-busy={minuteC.ocupat}>
            Salvează
          </button>
        </div>
      </form>

      <form id="setari-pin" onSubmit={schimbaPin} className="card p-6">
        <Titlu Icon={KeyRound}>PIN-ul de acces</Titlu>
        <p className="mb-4 mt-1 text-sm text-slate-500">
          Schimbarea PIN-ului nu atinge documentele păstrate local — se schimbă doar cheia cu care se descuie.
        </p>
        <div className="grid grid-cols-1 gap-3 sm:grid-cols-3">
          <div>
            <CampPin id="pv" eticheta="PIN-ul curent" className="camp" valoare={pinVechi} onSchimba={setPinVechi} />
          </div>
          <div>
            <CampPin id="pn" eticheta="PIN nou" className="camp" valoare={pinNou} onSchimba={setPinNou} />
          </div>
          <div>
            <CampPin id="pn2" eticheta="Repetă PIN-ul nou" className="camp" valoare={pinRepetat} onSchimba={setPinRepetat} />
          </div>
        </div>
        <button
          type="submit"
          className="buton-principal mt-4"
          disabled={pinC.ocupat || pinVechi.length < PIN_MINIM || pinNou.length < PIN_MINIM}
          aria-busy={pinC.ocupat}
        >
          Schimbă PIN-ul
        </button>
      </form>

      <div className="card p-6">
        <Titlu Icon={LogOut}>Contul</Titlu>
        <p className="mt-1 text-sm text-slate-500">
          {stare?.cont?.nume ?? ""} — {stare?.cont?.email ?? ""}
        </p>
        <p className="mb-4 mt-2 text-sm text-slate-500">
          La deconectare se șterg de pe acest calculator documentele descărcate și datele de autentificare. Pe serverul
          ZULVO nu se schimbă nimic.
        </p>
        <button type="button" className="buton-rosu" disabled={iesireC.ocupat} aria-busy={iesireC.ocupat} onClick={iesi}>
          <LogOut size={16} /> Deconectează-mă și șterge datele locale
        </button>
      </div>
    </div>
  );
}
