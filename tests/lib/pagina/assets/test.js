// The page side of the window test: every result goes to the test through
// the command "test_raport", one JSON line each.
const ZIRI = window.__ZIRI__;
const inv = (comanda, argumente) => ZIRI.invoke(comanda, argumente);
const text = (e) => (typeof e === "string" ? e : `[${e && e.name}] ${String((e && e.message) || e)}`);
const raport = (date) => inv("test_raport", date);
const asteapta = (ms) => new Promise((r) => setTimeout(r, ms));

async function incearca(nume, f) {
  try {
    const v = await f();
    await raport({ nume, ok: v === undefined ? null : v });
  } catch (e) {
    await raport({ nume, err: text(e) });
  }
}

document.addEventListener("securitypolicyviolation", (e) => {
  raport({ nume: "csp", ok: { directiva: e.effectiveDirective || e.violatedDirective } });
});
window.addEventListener("message", (e) => {
  if (e.data && e.data.strain) raport({ nume: "strain", ok: e.data.strain });
});

(async () => {
  await incearca("inghetat", () => {
    try {
      window.__ZIRI__ = null;
    } catch {}
    return { inghetat: Object.isFrozen(ZIRI), acelasi: window.__ZIRI__ === ZIRI };
  });
  await incearca("stare", () => inv("stare_aplicatie", {}));
  // What the web view says itself follows the languages the shell gave it.
  await incearca("limbi", () => {
    const camp = document.createElement("input");
    camp.required = true;
    return { limba: navigator.language, limbi: [...navigator.languages], validare: camp.validationMessage };
  });
  // Task commands answer from a worker thread; every call gets one answer,
  // also when many overlap.
  await incearca("sarcina", async () => {
    try {
      return { raspuns: await inv("detecteaza_tokenuri", {}) };
    } catch (e) {
      return { eroare: e };
    }
  });
  await incearca("suprapuse", async () => {
    const apeluri = [];
    for (let i = 0; i < 20; i++) apeluri.push(inv(i % 4 ? "stare_aplicatie" : "certificate_token", {}).then(() => 1, () => 1));
    return (await Promise.all(apeluri)).length;
  });
  await incearca("text_invalid", () => inv("test_text_invalid", {}));
  await incearca("necunoscuta", () => inv("Stare_aplicatie", {}));
  await incearca("argumente_gresite", () => inv("schimba_inactivitatea", { minute: -1 }));
  await incearca("octeti", () => inv("descuie", new Uint8Array([1, 2])));
  await incearca("acl_inchide", () => inv("plugin:window|close", {}));
  await incearca("acl_redimensioneaza", () => inv("plugin:window|set_size", {}));
  await incearca("acl_webview", () => inv("plugin:webview|create_webview_window", {}));
  await incearca("acl_executa", () => inv("plugin:shell|execute", { program: "sh", args: [] }));
  await incearca("shell_cale", () => inv("plugin:shell|open", { path: "/bin/sh" }));
  await incearca("fereastra_noua", () => window.open("ziri://localhost/index.html") === null);
  await incearca("inline_static", () => window.aRulatInline === true);
  const s = document.createElement("script");
  s.textContent = "window.aRulatInline = true;";
  document.head.appendChild(s);
  await incearca("inline_dinamic", () => window.aRulatInline === true);

  document.title = "Alt titlu";
  // A page of another origin: a sandboxed frame (opaque origin) on a blob:
  // URL, the only frames the policy allows.
  const strain = `<!doctype html><meta charset="utf-8"><script src="ziri://localhost/assets/strain.js"></script>`;
  const cadru = document.createElement("iframe");
  cadru.sandbox = "allow-scripts";
  cadru.src = URL.createObjectURL(new Blob([strain], { type: "text/html" }));
  document.body.appendChild(cadru);
  await asteapta(1500);

  location.href = "https://exemplu.invalid/";
  await asteapta(1000);
  await incearca("tot_aici", () => location.href);

  // A download the page asks for is refused: no file appears.
  const legatura = document.createElement("a");
  legatura.href = URL.createObjectURL(new Blob(["continut"], { type: "application/octet-stream" }));
  legatura.download = "descarcat.bin";
  document.body.appendChild(legatura);
  legatura.click();
  await asteapta(1500);
  await incearca("dupa_descarcare", () => location.href);

  // The dialogs: the test cancels each with Escape.
  await raport({ nume: "asteapta_dialog" });
  const dialog = inv("plugin:dialog|open", { options: { directory: true, multiple: false, title: "Alege un dosar" } });
  // The loop keeps serving calls while the dialog is open.
  await incearca("in_timpul_dialogului", async () => (await inv("stare_aplicatie", {})).versiune);
  await incearca("dialog", () => dialog);
  await incearca("salvare", () =>
    inv("plugin:dialog|save", { options: { title: "Salvează ca", defaultPath: "/tmp/document.pdf", filters: [{ name: "PDF", extensions: ["pdf"] }] } }),
  );
  await incearca("mesaj", () => inv("plugin:dialog|message", { message: "Un mesaj", title: "Mesaj de test", kind: "info" }));
  await raport({ nume: "gata" });
})();
