import { useEffect, useRef, useState } from "react";
import { LogIn, ShieldCheck } from "lucide-react";
import CasetaMesaj from "./CasetaMesaj.jsx";
import { autentifica, verificaCod } from "./comenzi.js";
import { CLICURI_SERVER, numaraClic } from "./contorClicuri.js";
import { focusPrimulGol } from "./focus.js";
import { doarCifre } from "./formatare.js";
import { useComanda } from "./useComanda.js";

export const SERVER_PRODUCTIE = "https://api.zulvo.ro";

export default function EcranAutentificare({ serverInitial, emailInitial, mesaj, onMesaj, onEroare, onReusit }) {
  const [server, setServer] = useState(() =>
    typeof serverInitial === "string" && serverInitial !== "" ? serverInitial : SERVER_PRODUCTIE,
  );
  const [email, setEmail] = useState(() => (typeof emailInitial === "string" ? emailInitial : ""));
  const [parola, setParola] = useState("");
  const [cod, setCod] = useState("");
  const [pasCod, setPasCod] = useState(false);
  const [arataServer, setArataServer] = useState(false);
  const { ocupat, ruleaza } = useComanda(onEroare);
  const contor = useRef({ numar: 0, ultimul: 0 });
  const formular = useRef(null);
  const areEmail = typeof emailInitial === "string" && emailInitial !== "";

  useEffect(() => {
    focusPrimulGol(formular.current);
  }, [pasCod]);

  const laClicLogo = () => {
    contor.current = numaraClic(contor.current, Date.now());
    if (contor.current.numar >= CLICURI_SERVER) setArataServer(true);
  };

  const trimite = (ev) => {
    ev.preventDefault();
    ruleaza(async () => {
      const raspuns = pasCod
        ? await verificaCod(server, email, parola, cod)
        : await autentifica(server, email, parola);
      if (raspuns?.fel === "Necesita2FA") {
        setPasCod(true);
        onMesaj({ fel: "info", text: raspuns.mesaj || "Introduceți codul de verificare în doi pași." });
      } else {
        await onReusit();
      }
    });
  };

  return (
    <div className="grid min-h-screen place-items-center bg-slate-100 p-6">
      <div className="card w-full max-w-md p-8">
        <div
          id="logo"
          className="flex select-none flex-col items-center text-zulvo-700"
          onClick={laClicLogo}
        >
          <ShieldCheck size={36} />
          <h1 className="mt-2 text-xl font-semibold">Autentificare</h1>
        </div>
        <p className="mb-6 mt-1 text-center text-sm text-slate-500">
          {areEmail ? "Introduceți parola ca să continuați de unde ați rămas." : "Contul dumneavoastră din aplicația ZULVO."}
        </p>
        {mesaj && <CasetaMesaj {...mesaj} />}
        <form ref={formular} onSubmit={trimite} className="space-y-4">
          {pasCod ? (
            <div>
              <label htmlFor="cod" className="eticheta">
                Cod de verificare
              </label>
              <input
                id="cod"
                inputMode="numeric"
                autoComplete="one-time-code"
                required
                className="camp text-center text-xl tracking-[0.4em]"
                value={cod}
                onChange={(e) => setCod(doarCifre(e.target.value, 8))}
              />
              <button
                type="button"
                className="mt-2 text-sm text-zulvo-600 hover:underline"
                onClick={() => {
                  setPasCod(false);
                  setCod("");
                }}
              >
                Înapoi la email și parolă
              </button>
            </div>
          ) : (
            <>
              <div>
                <label htmlFor="email" className="eticheta">
                  Email
                </label>
                <input
                  id="email"
                  type="email"
                  autoComplete="username"
                  required
                  className="camp"
                  value={email}
                  onChange={(e) => setEmail(e.target.value)}
                />
              </div>
              <div>
                <label htmlFor="parola" className="eticheta">
                  Parolă
                </label>
                <input
                  id="parola"
                  type="password"
                  autoComplete="current-password"
                  required
                  className="camp"
                  value={parola}
                  onChange={(e) => setParola(e.target.value)}
                />
              </div>
              {arataServer && (
                <div>
                  <label htmlFor="server" className="eticheta">
                    Server
                  </label>
                  <input
                    id="server"
                    type="url"
                    required
                    className="camp"
                    value={server}
                    onChange={(e) => setServer(e.target.value)}
                  />
                </div>
              )}
            </>
          )}
          <button type="submit" className="buton-principal w-full justify-center" disabled={ocupat} aria-busy={ocupat}>
            <LogIn size={16} /> {ocupat ? "Se verifică…" : pasCod ? "Confirmă codul" : "Intră în cont"}
          </button>
        </form>
      </div>
    </div>
  );
}
