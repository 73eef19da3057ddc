import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { LIPSA_PUNTE } from "../src/comenzi.js";
import { areChromium, pornesteNavigatorul } from "./navigator.js";

let nav;
beforeAll(async () => {
  if (areChromium) nav = await pornesteNavigatorul();
}, 120_000);
afterAll(async () => nav?.opreste());

describe.skipIf(!areChromium)("the page in a browser", () => {
  it("loads under the policy, reads the state and shows a back-end text as text", async () => {
    const { pagina, probleme, inchide } = await nav.deschide(`(cmd) => {
      if (cmd === "stare_aplicatie") return { are_pin: true, descuiat: false, autentificat: false, cont: null,
        server: "", minute_inactivitate: 5, secunde_ramase: null, versiune: "0.1.1" };
      if (cmd === "descuie") throw "<b>nu</b>";
    }`);
    await pagina.locator("#pin").fill("1234");
    await pagina.keyboard.press("Enter");
    const alerta = pagina.locator("[role=alert]");
    await alerta.waitFor();
    expect(await alerta.textContent()).toBe("<b>nu</b>");
    expect(await pagina.locator("#root b").count()).toBe(0);
    expect(await pagina.title()).toBe("ZULVO Ziri");
    // The web view words its own hints and PDF toolbar in the page's language.
    expect(await pagina.evaluate(() => document.documentElement.lang)).toBe("ro");
    // The stylesheet applied: the card is white over the dark gradient.
    expect(await pagina.locator(".card").evaluate((e) => getComputedStyle(e).backgroundColor)).toBe("rgb(255, 255, 255)");
    expect(probleme).toEqual([]);
    await inchide();
  }, 60_000);

  it("a failed first read shows the back end's text and can be tried again", async () => {
    const { pagina, inchide, apeluri } = await nav.deschide(`(cmd, args, s) => {
      if (s.cade) throw "stare coruptă";
      return { are_pin: false, descuiat: false, autentificat: false, cont: null, server: "",
        minute_inactivitate: 5, secunde_ramase: null, versiune: "0.1.1" };
    }`, { cade: true });
    const alerta = pagina.locator("[role=alert]");
    await alerta.waitFor();
    expect(await alerta.textContent()).toBe("stare coruptă");
    await pagina.evaluate(() => (window.__s.cade = false));
    await pagina.getByRole("button", { name: "Încearcă din nou" }).click();
    await pagina.locator("#confirmare").waitFor();
    expect(await apeluri("stare_aplicatie")).toHaveLength(2);
    await inchide();
  }, 60_000);

  it("without the shell's bridge the page says so", async () => {
    const { pagina, inchide } = await nav.deschide(null);
    const alerta = pagina.locator("[role=alert]");
    await alerta.waitFor();
    expect(await alerta.textContent()).toBe(LIPSA_PUNTE);
    await inchide();
  }, 60_000);
});
