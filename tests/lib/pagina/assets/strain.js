// Runs in a sandboxed frame: an opaque origin, not one of the program's
// pages. Every way it has towards the commands must fail.
(async () => {
  const r = {};
  r.are_ziri = typeof window.__ZIRI__ !== "undefined";
  try {
    r.parinte = typeof window.parent.__ZIRI__;
  } catch (e) {
    r.parinte = "refuzat";
  }
  const canal = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.ziri;
  r.are_canal = !!canal;
  if (canal) {
    const mesaj = { cheie: "ghicita", comanda: "test_strain", argumente: "{}", octeti: false };
    try {
      r.raspuns = await canal.postMessage(JSON.stringify(mesaj));
    } catch (e) {
      r.raspuns = "respins: " + String((e && e.message) || e);
    }
    try {
      r.fara_cheie = await canal.postMessage(JSON.stringify({ comanda: "test_strain" }));
    } catch (e) {
      r.fara_cheie = "respins: " + String((e && e.message) || e);
    }
  }
  window.parent.postMessage({ strain: r }, "*");
})();
