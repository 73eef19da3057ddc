import { afterEach, describe, expect, it, vi } from "vitest";
import * as comenzi from "../src/comenzi.js";
import { EROARE_NECUNOSCUTA, eroareComanda } from "../src/eroareComanda.js";

const { invoca, apelComanda, deschideDialog, LIPSA_PUNTE } = comenzi;

// A bridge as the shell injects it; `raspuns` decides how each call settles.
function punteFalsa(raspuns) {
  const invoke = vi.fn(raspuns);
  vi.stubGlobal("window", { __ZIRI__: Object.freeze({ invoke }) });
  return invoke;
}

afterEach(() => {
  vi.unstubAllGlobals();
});

describe("turning a rejection into a command error", () => {
  const fara = Symbol("no value");
  const cazuri = [
    { nume: "BLOCAT", motiv: "BLOCAT", text: "BLOCAT", blocat: true, neautentificat: false },
    { nume: "NEAUTENTIFICAT", motiv: "NEAUTENTIFICAT", text: "NEAUTENTIFICAT", blocat: false, neautentificat: true },
    { nume: "other letter case", motiv: "blocat", text: "blocat", blocat: false, neautentificat: false },
    { nume: "surrounding spaces", motiv: " BLOCAT ", text: " BLOCAT ", blocat: false, neautentificat: false },
    { nume: "trailing full stop", motiv: "NEAUTENTIFICAT.", text: "NEAUTENTIFICAT.", blocat: false, neautentificat: false },
    { nume: "ordinary text", motiv: "PIN greșit. Mai aveți 7 încercări.", text: "PIN greșit. Mai aveți 7 încercări.", blocat: false, neautentificat: false },
    { nume: "empty text stays empty", motiv: "", text: "", blocat: false, neautentificat: false },
    { nume: "object whose message is NEAUTENTIFICAT", motiv: { message: "NEAUTENTIFICAT" }, text: "NEAUTENTIFICAT", blocat: false, neautentificat: true },
    { nume: "Error whose message is BLOCAT", motiv: new Error("BLOCAT"), text: "BLOCAT", blocat: true, neautentificat: false },
    { nume: "no value", motiv: fara, text: EROARE_NECUNOSCUTA, blocat: false, neautentificat: false },
    { nume: "null", motiv: null, text: EROARE_NECUNOSCUTA, blocat: false, neautentificat: false },
    { nume: "object without message", motiv: { cod: 5 }, text: EROARE_NECUNOSCUTA, blocat: false, neautentificat: false },
    { nume: "object with empty message", motiv: { message: "" }, text: EROARE_NECUNOSCUTA, blocat: false, neautentificat: false },
    { nume: "message that is not a text", motiv: { message: 42 }, text: EROARE_NECUNOSCUTA, blocat: false, neautentificat: false },
    { nume: "number", motiv: 7, text: EROARE_NECUNOSCUTA, blocat: false, neautentificat: false },
  ];

  it.each(cazuri)("$nume", async (c) => {
    const invoke = punteFalsa(() => (c.motiv === fara ? Promise.reject() : Promise.reject(c.motiv)));
    const eroare = await apelComanda("descuie", { pin: "1234" }).then(
      () => expect.unreachable("the command should have failed"),
      (e) => e,
    );
    expect(eroare).toBeInstanceOf(Error);
    expect(eroare).not.toBe(c.motiv);
    expect(eroare.message).toBe(c.text);
    expect(eroare.blocat).toBe(c.blocat);
    expect(eroare.neautentificat).toBe(c.neautentificat);
    expect(invoke).toHaveBeenCalledTimes(1);
  });

  it("eroareComanda alone follows the same rules", () => {
    expect(eroareComanda(undefined).message).toBe(EROARE_NECUNOSCUTA);
    expect(eroareComanda("BLOCAT").blocat).toBe(true);
  });
});

describe("apelComanda", () => {
  it("resolves with the result unchanged and sends only name and arguments", async () => {
    const stare = { are_pin: true, descuiat: false, versiune: "0.1.1" };
    const invoke = punteFalsa(() => Promise.resolve(stare));
    await expect(apelComanda("stare_aplicatie")).resolves.toBe(stare);
    expect(invoke.mock.calls).toEqual([["stare_aplicatie", {}, undefined]]);
  });

  it("without a bridge (a plain browser) it rejects with a clear text and does not throw", async () => {
    vi.stubGlobal("window", {});
    let promisiune;
    expect(() => {
      promisiune = apelComanda("stare_aplicatie");
    }).not.toThrow();
    await expect(promisiune).rejects.toMatchObject({
      message: LIPSA_PUNTE,
      blocat: false,
      neautentificat: false,
    });
  });

  it("a bridge that throws at once becomes a converted rejection", async () => {
    punteFalsa(() => {
      throw new Error("BLOCAT");
    });
    await expect(apelComanda("atinge")).rejects.toMatchObject({ message: "BLOCAT", blocat: true });
  });
});

describe("invoca", () => {
  it("hands over the three values and returns the bridge's own promise", () => {
    const p = Promise.resolve(3);
    const invoke = punteFalsa(() => p);
    const optiuni = { antet: 1 };
    expect(invoca("sincronizeaza", { a: 1 }, optiuni)).toBe(p);
    expect(invoke.mock.calls[0]).toEqual(["sincronizeaza", { a: 1 }, optiuni]);
    expect(invoke.mock.calls[0][2]).toBe(optiuni);
  });

  it("missing arguments become an empty object", () => {
    const invoke = punteFalsa(() => Promise.resolve(null));
    invoca("blocheaza");
    expect(invoke.mock.calls[0][1]).toEqual({});
  });

  it("the bridge's rejection passes unchanged", async () => {
    punteFalsa(() => Promise.reject("NEAUTENTIFICAT"));
    await expect(invoca("sincronizeaza")).rejects.toBe("NEAUTENTIFICAT");
  });

  it.each([
    { nume: "no window", window: undefined },
    { nume: "no __ZIRI__", window: {} },
    { nume: "__ZIRI__ without invoke", window: { __ZIRI__: {} } },
  ])("rejects when the bridge is missing: $nume", async (c) => {
    if (c.window !== undefined) vi.stubGlobal("window", c.window);
    await expect(invoca("stare_aplicatie")).rejects.toThrow(LIPSA_PUNTE);
  });
});

describe("the 23 command wrappers", () => {
  const bucati = [{ tip: "CONS", id: "a".repeat(24), pagini: [1, 2] }];
  const cazuri = [
    ["stareAplicatie", [], "stare_aplicatie", {}],
    ["seteazaPin", ["1234"], "seteaza_pin", { pin: "1234" }],
    ["descuie", ["0000"], "descuie", { pin: "0000" }],
    ["blocheaza", [], "blocheaza", {}],
    ["uitaPinul", [], "uita_pinul", {}],
    ["atinge", [], "atinge", {}],
    ["schimbaPinul", ["1111", "2222"], "schimba_pinul", { pinVechi: "1111", pinNou: "2222" }],
    ["schimbaInactivitatea", [15], "schimba_inactivitatea", { minute: 15 }],
    ["autentifica", ["https://s", "a@b.ro", "p"], "autentifica", { server: "https://s", email: "a@b.ro", parola: "p" }],
    ["verificaCod", ["https://s", "a@b.ro", "p", "123456"], "verifica_cod", { server: "https://s", email: "a@b.ro", parola: "p", cod: "123456" }],
    ["deconecteaza", [], "deconecteaza", {}],
    ["sincronizeaza", [], "sincronizeaza", {}],
    ["listaDocumente", [], "lista_documente", { stareFiltru: null }],
    ["listaDocumente", [undefined], "lista_documente", { stareFiltru: null }],
    ["listaDocumente", ["acceptat"], "lista_documente", { stareFiltru: "acceptat" }],
    ["continutDocument", ["d1"], "continut_document", { id: "d1" }],
    ["marcheazaAcceptat", ["d1", false], "marcheaza_acceptat", { id: "d1", acceptat: false }],
    ["detecteazaTokenuri", [], "detecteaza_tokenuri", {}],
    ["certificateToken", ["/usr/lib/p11.so", 0, "pin"], "certificate_token", { caleDriver: "/usr/lib/p11.so", slot: 0, pinToken: "pin" }],
    ["semneazaDocumente", [["d1", "d2"], "/usr/lib/p11.so", 2, "pin", "0a1b"], "semneaza_documente", { ids: ["d1", "d2"], caleDriver: "/usr/lib/p11.so", slot: 2, pinToken: "pin", certificat: "0a1b" }],
    ["dosarScanuri", [], "dosar_scanuri", {}],
    ["seteazaDosarScanuri", ["/home/u/scan"], "seteaza_dosar_scanuri", { cale: "/home/u/scan" }],
    ["fisiereScanuri", [], "fisiere_scanuri", {}],
    ["citesteTeanc", ["/s/t.pdf"], "citeste_teanc", { cale: "/s/t.pdf" }],
    ["trimiteTeanc", ["/s/t.pdf", bucati], "trimite_teanc", { cale: "/s/t.pdf", bucati }],
  ];

  it.each(cazuri)("%s(%j) -> %s", async (functie, argumente, comanda, asteptat) => {
    const invoke = punteFalsa(() => Promise.resolve("gata"));
    await expect(comenzi[functie](...argumente)).resolves.toBe("gata");
    expect(invoke).toHaveBeenCalledTimes(1);
    const [nume, trimise, optiuni] = invoke.mock.calls[0];
    expect(nume).toBe(comanda);
    expect(trimise).toStrictEqual(asteptat);
    // The back end reads arguments by key, but keep the declared order.
    expect(Object.keys(trimise)).toEqual(Object.keys(asteptat));
    expect(optiuni).toBeUndefined();
  });

  it("every one of the 23 commands has a wrapper", () => {
    expect(new Set(cazuri.map((c) => c[2])).size).toBe(23);
  });

  it("a wrapper converts a rejection like apelComanda", async () => {
    punteFalsa(() => Promise.reject("NEAUTENTIFICAT"));
    await expect(comenzi.sincronizeaza()).rejects.toMatchObject({
      message: "NEAUTENTIFICAT",
      blocat: false,
      neautentificat: true,
    });
  });
});

describe("deschideDialog", () => {
  it("sends the options, frozen, under the key options", async () => {
    const invoke = punteFalsa(() => Promise.resolve("/home/u/scan"));
    const optiuni = { directory: true, multiple: false, title: "Alegeți dosarul" };
    await expect(deschideDialog(optiuni)).resolves.toBe("/home/u/scan");
    expect(Object.isFrozen(optiuni)).toBe(true);
    const [nume, argumente, altele] = invoke.mock.calls[0];
    expect(nume).toBe("plugin:dialog|open");
    expect(Object.keys(argumente)).toEqual(["options"]);
    expect(argumente.options).toBe(optiuni);
    expect(altele).toBeUndefined();
  });

  it("without options it sends an empty object", async () => {
    const invoke = punteFalsa(() => Promise.resolve(null));
    await deschideDialog();
    expect(invoke.mock.calls[0][1]).toEqual({ options: {} });
    expect(Object.isFrozen(invoke.mock.calls[0][1].options)).toBe(true);
  });

  it("a cancelled dialog gives null", async () => {
    punteFalsa(() => Promise.resolve(null));
    await expect(deschideDialog({ filters: [{ name: "PDF", extensions: ["pdf"] }] })).resolves.toBeNull();
  });

  it("a rejection passes unchanged, without conversion or flags", async () => {
    punteFalsa(() => Promise.reject("BLOCAT"));
    await expect(deschideDialog({})).rejects.toBe("BLOCAT");
    const motiv = { cod: 1 };
    punteFalsa(() => Promise.reject(motiv));
    await expect(deschideDialog({})).rejects.toBe(motiv);
  });
});
