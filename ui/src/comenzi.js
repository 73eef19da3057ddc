// The page's only way to the back end: the command bridge that the shell
// puts on the window before any script of the page runs.
import { eroareComanda } from "./eroareComanda.js";

export const LIPSA_PUNTE =
  "Legătura cu aplicația lipsește: pagina nu rulează în fereastra ZULVO Ziri.";

function punte() {
  return typeof window === "undefined" ? undefined : window.__ZIRI__;
}

// Answers the bridge's own promise. Outside the program's window (a plain
// browser) there is no bridge; that, like a bridge that throws, becomes a
// rejection so that every caller has one failure path.
export function invoca(comanda, argumente = {}, optiuni) {
  const p = punte();
  if (!p || typeof p.invoke !== "function") return Promise.reject(new Error(LIPSA_PUNTE));
  try {
    return p.invoke(comanda, argumente, optiuni);
  } catch (e) {
    return Promise.reject(e);
  }
}

export async function apelComanda(comanda, argumente = {}) {
  try {
    return await invoca(comanda, argumente);
  } catch (motiv) {
    throw eroareComanda(motiv);
  }
}

export const stareAplicatie = () => apelComanda("stare_aplicatie", {});
export const seteazaPin = (pin) => apelComanda("seteaza_pin", { pin });
export const descuie = (pin) => apelComanda("descuie", { pin });
export const blocheaza = () => apelComanda("blocheaza", {});
export const uitaPinul = () => apelComanda("uita_pinul", {});
export const atinge = () => apelComanda("atinge", {});
export const schimbaPinul = (pinVechi, pinNou) =>
  apelComanda("schimba_pinul", { pinVechi, pinNou });
export const schimbaInactivitatea = (minute) =>
  apelComanda("schimba_inactivitatea", { minute });
export const autentifica = (server, email, parola) =>
  apelComanda("autentifica", { server, email, parola });
export const verificaCod = (server, email, parola, cod) =>
  apelComanda("verifica_cod", { server, email, parola, cod });
export const deconecteaza = () => apelComanda("deconecteaza", {});
export const sincronizeaza = () => apelComanda("sincronizeaza", {});
export const listaDocumente = (stareFiltru = null) =>
  apelComanda("lista_documente", { stareFiltru });
export const continutDocument = (id) => apelComanda("continut_document", { id });

// The viewer's frame loads a document from the program's own address
// (ziri://localhost/document/<id>), its bytes never passing the bridge. A
// POST to it first makes it ready as continut_document does (cached, or
// fetched and stored) and answers with that command's errors, in the
// bridge's envelope.
export async function adresaDocument(id) {
  const adresa = `/document/${encodeURIComponent(id)}`;
  let plic;
  try {
    plic = await (await fetch(adresa, { method: "POST", cache: "no-store" })).json();
  } catch (motiv) {
    throw eroareComanda(motiv);
  }
  if (Object.prototype.hasOwnProperty.call(plic, "err")) throw eroareComanda(plic.err);
  return adresa;
}
export const marcheazaAcceptat = (id, acceptat) =>
  apelComanda("marcheaza_acceptat", { id, acceptat });
export const detecteazaTokenuri = () => apelComanda("detecteaza_tokenuri", {});
export const certificateToken = (caleDriver, slot, pinToken) =>
  apelComanda("certificate_token", { caleDriver, slot, pinToken });
export const semneazaDocumente = (ids, caleDriver, slot, pinToken, certificat) =>
  apelComanda("semneaza_documente", { ids, caleDriver, slot, pinToken, certificat });
export const dosarScanuri = () => apelComanda("dosar_scanuri", {});
export const seteazaDosarScanuri = (cale) => apelComanda("seteaza_dosar_scanuri", { cale });
export const fisiereScanuri = () => apelComanda("fisiere_scanuri", {});
export const citesteTeanc = (cale) => apelComanda("citeste_teanc", { cale });
export const trimiteTeanc = (cale, bucati) => apelComanda("trimite_teanc", { cale, bucati });

// The shell's folder or file picker. Not a command of ours: its failure is
// passed on as the bridge gives it, with no conversion and no flags.
// Resolves with the chosen path, or null when the user cancels.
export function deschideDialog(optiuni = {}) {
  if (optiuni !== null && typeof optiuni === "object") Object.freeze(optiuni);
  return invoca("plugin:dialog|open", { options: optiuni });
}
