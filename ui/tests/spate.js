// A fake back end for the page's flows: the page-side source of the
// bridge's invoke, (cmd, args, s) => answer, over the state `s` that a
// test sets up and may change while the page runs. Texts it throws are
// the commands' own, as the bridge rejects them.
// The document address the viewer's frame loads is answered by it too:
// "aduce_document" for its POST, "adresa_document" for reading it (the
// body as base64).
// A command named in `s.tine` is answered at once but held back: its
// answer waits in `s.tinute` until the test calls its `elibereaza()`, so
// a test can deliver answers in the order it wants.
export const spateFals = `(cmd, args, s) => {
  const raspunde = () => {
  const stare = () => ({
    are_pin: s.are_pin, descuiat: s.descuiat, autentificat: s.descuiat && s.autentificat,
    cont: s.descuiat ? s.cont ?? null : null, server: s.descuiat ? s.server ?? "" : "",
    minute_inactivitate: s.minute ?? 5, secunde_ramase: s.descuiat ? s.secunde ?? 300 : null,
    versiune: "0.1.1",
  });
  // Every change stamps the document later than all others, as the store's clock does.
  const ceas = () => (s.ceas = Math.max(s.ceas ?? 0, ...(s.documente ?? []).map((d) => d.actualizat)) + 1);
  const poarta = () => { if (!s.descuiat) throw "BLOCAT"; };
  const server = () => { poarta(); if (!s.autentificat) throw "NEAUTENTIFICAT"; };
  const amana = () => new Promise((gata, refuz) => { s.termina = gata; s.refuza = refuz; });
  if (s.refuzuri && cmd in s.refuzuri) throw s.refuzuri[cmd];
  // The lock falls exactly when this command arrives, so no poll sees it first.
  if (s.blocheazaLa === cmd) { s.descuiat = false; throw "BLOCAT"; }
  switch (cmd) {
    case "stare_aplicatie":
      if (s.scadere) s.secunde = Math.max(0, (s.secunde ?? 300) - s.scadere);
      return stare();
    case "atinge": return s.descuiat ? (s.secunde = 300) : null;
    case "seteaza_pin": s.are_pin = true; s.descuiat = true; s.pin = args.pin; return null;
    case "descuie":
      if (args.pin !== s.pin) {
        s.gresite = (s.gresite ?? 0) + 1;
        if (s.gresite >= 8) {
          Object.assign(s, { are_pin: false, descuiat: false, autentificat: false, gresite: 0, documente: [], cont: null, server: "" });
          throw "Prea multe PIN-uri greșite. Datele locale au fost șterse; setați din nou PIN-ul și autentificați-vă.";
        }
        throw "PIN greșit. Mai aveți " + (8 - s.gresite) + " încercări.";
      }
      s.gresite = 0; s.descuiat = true; return null;
    case "blocheaza": s.descuiat = false; return null;
    case "uita_pinul": s.are_pin = false; s.descuiat = false; return null;
    case "autentifica":
      poarta();
      if (s.doiPasi) return { fel: "Necesita2FA", metoda: "email", mesaj: s.mesaj2FA ?? "" };
      s.autentificat = true; return { fel: "Autentificat", token: "t", cont: s.cont };
    case "verifica_cod":
      poarta();
      if (args.cod !== s.cod) throw "Codul de verificare e greșit.";
      s.autentificat = true; return { fel: "Autentificat", token: "t", cont: s.cont };
    case "lista_documente":
      poarta();
      // As the store lists them: last changed first.
      return (s.documente ?? [])
        .filter((d) => args.stareFiltru === null || d.stare === args.stareFiltru)
        .sort((a, b) => b.actualizat - a.actualizat);
    case "sincronizeaza": server(); return s.noi ?? 0;
    case "continut_document":
      server();
      return s.intarziere ? new Promise((gata) => setTimeout(() => gata(s.pdf), s.intarziere)) : s.pdf;
    // Not commands: the program's document address, as the shell serves it
    // from the store: made ready (a POST, answered as a command), then read.
    case "aduce_document":
      poarta();
      if (!(s.inCache ?? []).includes(args.id)) { server(); (s.inCache ??= []).push(args.id); }
      return s.intarziere ? new Promise((gata) => setTimeout(() => gata(null), s.intarziere)) : null;
    case "adresa_document": {
      const id = decodeURIComponent(args.cale.slice("/document/".length));
      if (!s.descuiat) return { status: 403 };
      if (!(s.documente ?? []).some((d) => d.id === id)) return { status: 404 };
      if (!(s.inCache ?? []).includes(id)) return { status: 204 };
      return { status: 200, tip: "application/pdf", corp: s.pdf };
    }
    case "marcheaza_acceptat": {
      poarta();
      const d = s.documente.find((x) => x.id === args.id);
      if (d.stare !== "de_semnat" && d.stare !== "acceptat") throw "Documentul a fost deja semnat.";
      d.stare = args.acceptat ? "acceptat" : "de_semnat"; d.actualizat = ceas(); return null;
    }
    case "detecteaza_tokenuri": return s.drivere ?? [];
    case "certificate_token":
      if (args.pinToken !== s.pinToken) throw "PIN-ul tokenului e greșit";
      return s.certificate;
    case "semneaza_documente":
      server();
      if (s.tokenLipsa) throw s.tokenLipsa;
      // The documents not named in s.esueaza end signed and sent.
      for (const d of s.documente ?? [])
        if (args.ids.includes(d.id) && !(s.esueaza ?? []).includes(d.id)) { d.stare = "trimis"; d.actualizat = ceas(); }
      return s.amanaSemnarea ? amana() : s.rezultatSemnare;
    case "dosar_scanuri": poarta(); return s.dosar ?? null;
    case "seteaza_dosar_scanuri": poarta(); s.dosar = args.cale; return null;
    case "fisiere_scanuri": poarta(); return s.fisiere ?? [];
    case "citeste_teanc": poarta(); return s.teanc;
    case "trimite_teanc": {
      server();
      const r = Array.isArray(s.trimitere) ? s.trimitere.shift() : s.trimitere;
      if (r.mutat_in) s.fisiere = s.fisiere.filter((f) => f.cale !== args.cale);
      return r;
    }
    case "plugin:dialog|open": return s.dialog ?? null;
    case "schimba_inactivitatea": poarta(); s.minute = Math.min(120, Math.max(1, args.minute)); return null;
    case "schimba_pinul":
      if (args.pinVechi !== s.pin) throw "PIN-ul curent e greșit.";
      s.pin = args.pinNou; return null;
    case "deconecteaza": poarta(); s.autentificat = false; s.cont = null; s.server = ""; s.descuiat = false; return null;
    default: throw "comandă necunoscută: " + cmd;
  }
  };
  if (!(s.tine ?? []).includes(cmd)) return raspunde();
  let gata, refuz;
  const promisiune = new Promise((a, b) => { gata = a; refuz = b; });
  let elibereaza;
  try {
    const valoare = JSON.parse(JSON.stringify(raspunde() ?? null));
    elibereaza = () => gata(valoare);
  } catch (e) {
    elibereaza = () => refuz(e);
  }
  (s.tinute ??= []).push({ cmd, args, elibereaza });
  return promisiune;
}`;

export const CONT = { id: "u1", nume: "Elena Popescu", email: "elena@cjrae.ro", rol: "logoped", institutie: "CJRAE Cluj" };

export const documentFals = (id, campuri = {}) => ({
  id,
  tip: "EVAL",
  tip_eticheta: "Evaluare",
  titlu: `Document ${id}`,
  copil: "",
  scoala: "",
  numar: null,
  data: null,
  fisier: `${id}.pdf`,
  mime: "application/pdf",
  marime: 0,
  stare: "de_semnat",
  mesaj_eroare: null,
  actualizat: 0,
  ...campuri,
});

// The main screen, unlocked and logged in.
export const principal = (extra = {}) => ({
  are_pin: true,
  descuiat: true,
  autentificat: true,
  pin: "1234",
  cont: CONT,
  server: "https://server.test",
  ...extra,
});
