const CHIP_ALES = "buton bg-zulvo-500 text-white";

// One chip per document type, shown when the list holds two types or more;
// "Toate" counts the whole loaded list.
export default function ChipuriTip({ chipuri, tipAles, total, onAlege }) {
  if (chipuri.length < 2) return null;
  return (
    <div id="chipuri" className="mb-4 flex flex-wrap gap-2">
      <button type="button" className={tipAles === "toate" ? CHIP_ALES : "buton-sters"} onClick={() => onAlege("toate")}>
        Toate ({total})
      </button>
      {chipuri.map((c) => (
        <button
          key={c.cod}
          type="button"
          className={tipAles === c.cod ? CHIP_ALES : "buton-sters"}
          onClick={() => onAlege(c.cod)}
        >
          {c.eticheta} ({c.cate})
        </button>
      ))}
    </div>
  );
}
