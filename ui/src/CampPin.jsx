import { doarCifre } from "./formatare.js";

// The application's PIN is 4 to 12 digits.
export const PIN_MINIM = 4;
export const PIN_MAXIM = 12;

// A PIN field under its label. The application's PIN keeps only digits, at
// most PIN_MAXIM, and asks for the numeric keypad. A token's PIN (`token`)
// is its supplier's: taken as typed, and never offered for filling in.
// Controls given as children share the field's row.
export default function CampPin({ id, eticheta, token = false, autoComplete, className, valoare, onSchimba, ref, children }) {
  const camp = (
    <input
      id={id}
      ref={ref}
      type="password"
      inputMode={token ? undefined : "numeric"}
      autoComplete={token ? "off" : autoComplete}
      className={className}
      value={valoare}
      onChange={(e) => onSchimba(token ? e.target.value : doarCifre(e.target.value, PIN_MAXIM))}
    />
  );
  return (
    <>
      <label htmlFor={id} className="eticheta">
        {token ? "PIN-ul tokenului" : eticheta}
      </label>
      {children ? (
        <div className="flex flex-wrap items-center gap-2">
          {camp}
          {children}
        </div>
      ) : (
        camp
      )}
    </>
  );
}
