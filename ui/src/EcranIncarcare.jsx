import CasetaMesaj from "./CasetaMesaj.jsx";

// Before the first read of the state has answered.
export default function EcranIncarcare({ mesaj, onReincearca }) {
  return (
    <div className="flex min-h-screen flex-col items-center justify-center gap-4 p-6 text-[#64748b]">
      <div>Se încarcă…</div>
      {/* The very first read can fail; say why and let the user try again. */}
      {mesaj && (
        <div className="w-full max-w-md">
          <CasetaMesaj {...mesaj} />
          <button type="button" className="buton-sters mx-auto" onClick={onReincearca}>
            Încearcă din nou
          </button>
        </div>
      )}
    </div>
  );
}
