import { LoaderCircle } from "lucide-react";

// The shown PDF, or the wait for it. `onPeste` hears whether the pointer is
// over the frame.
export default function CadruDocument({ seIncarca, adresa, titlu, semnareInCurs, onPeste }) {
  return (
    <div className="relative flex-1 bg-slate-100">
      {seIncarca && (
        <div className="flex h-full items-center justify-center gap-2 text-slate-500">
          <LoaderCircle size={20} className="animate-spin" /> Se aduce documentul…
        </div>
      )}
      {adresa && (
        <iframe
          src={adresa}
          title={titlu}
          // Under the signing dialogs the frame is not shown: a PDF
          // viewer that takes the focus would get the keys typed for
          // them (Enter in Chromium's reloads the page).
          className={`absolute inset-0 h-full w-full border-0 ${semnareInCurs ? "hidden" : ""}`}
          onMouseEnter={() => onPeste(true)}
          onMouseLeave={() => onPeste(false)}
        />
      )}
    </div>
  );
}
