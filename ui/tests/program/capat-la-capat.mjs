// The shipped program, end to end, under a private X server: the page's
// PIN screen sets the first PIN through the real bridge, and the key file
// appears in the data folder. Run by ctest with the program's path and a
// folder for the screenshots:
//   node capat-la-capat.mjs <zulvo-ziri> <folder>
import { execFileSync, spawn } from "node:child_process";
import { existsSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { pornesteXvfb } from "../../../tests/e2e/mediu.mjs";

const [program, capturi] = process.argv.slice(2);
const asteapta = (ms) => new Promise((gata) => setTimeout(gata, ms));

async function panaCand(conditie, ms, ce) {
  const sfarsit = Date.now() + ms;
  while (Date.now() < sfarsit) {
    const r = conditie();
    if (r) return r;
    await asteapta(200);
  }
  throw new Error(`timed out waiting for ${ce}`);
}

const temporar = mkdtempSync(join(tmpdir(), "ziri-capat-"));
let xvfb, aplicatie;
try {
  xvfb = await pornesteXvfb();
  const mediu = {
    ...process.env,
    DISPLAY: xvfb.display,
    HOME: temporar,
    XDG_DATA_HOME: join(temporar, "date"),
    XDG_CACHE_HOME: join(temporar, "cache"),
    XDG_CONFIG_HOME: join(temporar, "config"),
  };
  const x = (...argumente) => {
    try {
      return execFileSync("xdotool", argumente, { env: mediu, encoding: "utf8", stdio: ["ignore", "pipe", "ignore"] });
    } catch {
      return "";
    }
  };
  aplicatie = spawn(program, [], { env: mediu, stdio: "ignore" });
  const fereastra = await panaCand(() => x("search", "--name", "^ZULVO Ziri$").split("\n")[0], 60_000, "the window");
  const chei = join(temporar, "date", "ro.zulvo.ziri", "chei.json");
  if (existsSync(chei)) throw new Error("a key file before any PIN was set");

  // The first-start screen is drawn over the dark blue gradient; wait for
  // it at the window's top-left corner before typing into its PIN field,
  // which has the focus.
  const pixel = () => {
    try {
      const text = execFileSync("import", ["-window", fereastra, "-crop", "1x1+8+8", "txt:-"], {
        env: mediu, encoding: "utf8", stdio: ["ignore", "pipe", "ignore"],
      });
      const m = text.match(/srgb\((\d+),(\d+),(\d+)/);
      return m && Number(m[1]) < 60 && Number(m[3]) > 70 && Number(m[3]) < 140;
    } catch {
      return false;
    }
  };
  await panaCand(pixel, 60_000, "the PIN screen");
  await asteapta(500);
  x("windowfocus", "--sync", fereastra);
  x("type", "--window", fereastra, "--delay", "40", "4821");
  x("key", "--window", fereastra, "Tab");
  x("type", "--window", fereastra, "--delay", "40", "4821");
  x("key", "--window", fereastra, "Return");
  await panaCand(() => existsSync(chei), 30_000, "the key file set by the page");
  await asteapta(1500);
  if (capturi) {
    execFileSync("import", ["-window", "root", join(capturi, "program-dupa-pin.png")], { env: mediu, stdio: "ignore" });
  }
  console.log("the page set the first PIN through the bridge");
} finally {
  aplicatie?.kill("SIGTERM");
  xvfb?.proces.kill("SIGTERM");
  await asteapta(300);
  aplicatie?.kill("SIGKILL");
  rmSync(temporar, { recursive: true, force: true });
}
