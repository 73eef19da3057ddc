import { CircleCheck, Info, TriangleAlert, X } from "lucide-react";

export const stiluriMesaj = {
  eroare: { fundal: "bg-red-50 border-red-200 text-red-800", Icon: TriangleAlert },
  succes: { fundal: "bg-green-50 border-green-200 text-green-800", Icon: CircleCheck },
  info: { fundal: "bg-zulvo-50 border-zulvo-100 text-zulvo-700", Icon: Info },
};

// The one message of the page. Without `onInchide` it cannot be dismissed.
export default function CasetaMesaj({ fel = "info", text, onInchide }) {
  const cheie = Object.hasOwn(stiluriMesaj, fel) ? fel : "info";
  const { fundal, Icon } = stiluriMesaj[cheie];
  return (
    <div
      role={cheie === "eroare" ? "alert" : "status"}
      data-fel={cheie}
      className={`caseta-mesaj mb-4 flex items-start gap-3 rounded-lg border px-4 py-3 text-sm ${fundal}`}
    >
      <Icon size={18} className="mt-0.5 shrink-0" />
      <div className="flex-1">{text}</div>
      {onInchide && (
        <button type="button" aria-label="Închide" onClick={onInchide} className="opacity-60 hover:opacity-100">
          <X size={16} />
        </button>
      )}
    </div>
  );
}
