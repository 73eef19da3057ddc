// Reads the screenshots WebDriver returns: 8-bit RGB or RGBA PNG, not
// interlaced. Enough to look at a few pixels of the window.
import { inflateSync } from "node:zlib";

// The picture as { latime, inaltime, pixel(x, y) -> [r, g, b] }.
export function citestePng(octeti) {
  let latime, inaltime, canale;
  const date = [];
  for (let i = 8; i < octeti.length; ) {
    const lungime = octeti.readUInt32BE(i);
    const tip = octeti.toString("latin1", i + 4, i + 8);
    const corp = octeti.subarray(i + 8, i + 8 + lungime);
    if (tip === "IHDR") {
      latime = corp.readUInt32BE(0);
      inaltime = corp.readUInt32BE(4);
      const [adancime, culoare, , , intretesere] = corp.subarray(8);
      canale = { 2: 3, 6: 4 }[culoare];
      if (adancime !== 8 || !canale || intretesere !== 0) throw new Error("PNG form not read here");
    } else if (tip === "IDAT") {
      date.push(corp);
    }
    i += 12 + lungime;
  }
  const brut = inflateSync(Buffer.concat(date));
  const rand = latime * canale;
  const pixeli = Buffer.alloc(rand * inaltime);
  for (let y = 0; y < inaltime; y++) {
    const filtru = brut[y * (rand + 1)];
    const sursa = brut.subarray(y * (rand + 1) + 1, (y + 1) * (rand + 1));
    const aici = pixeli.subarray(y * rand, (y + 1) * rand);
    const sus = y > 0 ? pixeli.subarray((y - 1) * rand, y * rand) : Buffer.alloc(rand);
    for (let x = 0; x < rand; x++) {
      const a = x >= canale ? aici[x - canale] : 0;
      const b = sus[x];
      const c = x >= canale ? sus[x - canale] : 0;
      let p;
      if (filtru === 0) p = 0;
      else if (filtru === 1) p = a;
      else if (filtru === 2) p = b;
      else if (filtru === 3) p = (a + b) >> 1;
      else {
        const e = a + b - c;
        const [da, db, dc] = [Math.abs(e - a), Math.abs(e - b), Math.abs(e - c)];
        p = da <= db && da <= dc ? a : db <= dc ? b : c;
      }
      aici[x] = (sursa[x] + p) & 0xff;
    }
  }
  return {
    latime,
    inaltime,
    pixel: (x, y) => [...pixeli.subarray((y * latime + x) * canale, (y * latime + x) * canale + 3)],
  };
}
