// A small WebDriver client over fetch: the commands the scenarios use.
const ELEMENT = "element-6066-11e4-a52e-4f735466cecf";

export const asteapta = (ms) => new Promise((gata) => setTimeout(gata, ms));

export class Sesiune {
  constructor(adresa, id) {
    this.adresa = adresa;
    this.id = id;
  }

  // WebKitWebDriver never answers when the program does not allow
  // automation, so the request carries its own time limit.
  static async creeaza(adresa, capabilitati, ms) {
    const r = await fetch(`${adresa}/session`, {
      method: "POST",
      headers: { "content-type": "application/json" },
      body: JSON.stringify({ capabilities: { alwaysMatch: capabilitati } }),
      signal: AbortSignal.timeout(ms),
    });
    const corp = await r.json();
    if (!r.ok) throw new Error(`session: ${JSON.stringify(corp.value)}`);
    return new Sesiune(adresa, corp.value.sessionId);
  }

  async cmd(metoda, cale, corp) {
    const r = await fetch(`${this.adresa}/session/${this.id}${cale}`, {
      method: metoda,
      headers: corp === undefined ? {} : { "content-type": "application/json" },
      body: corp === undefined ? undefined : JSON.stringify(corp),
      signal: AbortSignal.timeout(120_000),
    });
    const text = await r.text();
    const valoare = text ? JSON.parse(text).value : null;
    if (!r.ok) {
      const e = new Error(`${metoda} ${cale}: ${valoare?.error}: ${valoare?.message}`);
      e.cod = valoare?.error;
      throw e;
    }
    return valoare;
  }

  async elemente(selector, xpath = false) {
    const gasite = await this.cmd("POST", "/elements", { using: xpath ? "xpath" : "css selector", value: selector });
    return gasite.map((e) => e[ELEMENT]);
  }

  // Waits for the condition to give a true value; that value.
  async panaCand(conditie, ms, ce) {
    const sfarsit = Date.now() + ms;
    let ultima;
    while (Date.now() < sfarsit) {
      try {
        const r = await conditie();
        if (r) return r;
      } catch (e) {
        ultima = e;
      }
      await asteapta(200);
    }
    throw new Error(`timed out waiting for ${ce}${ultima ? ` (${ultima.message})` : ""}`);
  }

  // The first displayed element that matches, waiting for it.
  async gaseste(selector, { xpath = false, ms = 30_000 } = {}) {
    return this.panaCand(
      async () => {
        for (const e of await this.elemente(selector, xpath)) if (await this.cmd("GET", `/element/${e}/displayed`)) return e;
        return null;
      },
      ms,
      selector,
    );
  }

  // A displayed, enabled button whose text contains `text`.
  async buton(text, ms = 30_000) {
    const xp = `//button[contains(normalize-space(.), ${literalXpath(text)})]`;
    return this.panaCand(
      async () => {
        for (const e of await this.elemente(xp, true))
          if ((await this.cmd("GET", `/element/${e}/displayed`)) && (await this.cmd("GET", `/element/${e}/enabled`)))
            return e;
        return null;
      },
      ms,
      `button "${text}"`,
    );
  }

  // An element that is found but still covered or not yet enabled (a dialog
  // opening, a list re-rendering on a loaded machine) is clicked once it can be.
  // One below the fold of a scrolling dialog is brought into view first: the
  // driver does not always scroll an inner scroll box itself.
  async clic(e, ms = 15_000) {
    const sfarsit = Date.now() + ms;
    for (;;) {
      try {
        await this.executa(`arguments[0].scrollIntoView({ block: "center" });`, { [ELEMENT]: e });
        return await this.cmd("POST", `/element/${e}/click`, {});
      } catch (eroare) {
        const trecatoare = ["element not interactable", "element click intercepted"].includes(eroare.cod);
        if (!trecatoare || Date.now() >= sfarsit) throw eroare;
      }
      await asteapta(200);
    }
  }
  async scrie(e, text) {
    await this.cmd("POST", `/element/${e}/clear`, {});
    return this.cmd("POST", `/element/${e}/value`, { text });
  }
  text(e) {
    return this.cmd("GET", `/element/${e}/text`);
  }
  executa(script, ...args) {
    return this.cmd("POST", "/execute/async", {
      script: `const gata = arguments[arguments.length - 1];
        Promise.resolve((async (...a) => { ${script} })(...Array.from(arguments).slice(0, -1)))
          .then((v) => gata({ ok: v }), (e) => gata({ err: String(e && e.message ? e.message : e) }));`,
      args,
    }).then((r) => {
      if (r && "err" in r) throw new Error(r.err);
      return r?.ok;
    });
  }
  // The whole view: element screenshots come back black, so a picture of a
  // part is cut from this one.
  async captura() {
    return Buffer.from(await this.cmd("GET", "/screenshot"), "base64");
  }
  async textPagina() {
    return this.executa("return document.body.innerText;");
  }
  sterge() {
    return fetch(`${this.adresa}/session/${this.id}`, { method: "DELETE", signal: AbortSignal.timeout(20_000) }).catch(
      () => {},
    );
  }
}

export function literalXpath(text) {
  if (!text.includes('"')) return `"${text}"`;
  return `concat(${text
    .split('"')
    .map((p) => `"${p}"`)
    .join(`, '"', `)})`;
}
