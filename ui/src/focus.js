// Where the cursor goes when a screen with a form opens: the first field
// still to be filled in, so the user can type at once; when all are filled,
// the last one, where Enter sends the form.
export function campDeFocus(radacina) {
  if (!radacina) return null;
  const campuri = [...radacina.querySelectorAll("input, select, textarea")].filter(
    (c) => !c.disabled && !c.readOnly && !["checkbox", "radio", "hidden"].includes(c.type),
  );
  return campuri.find((c) => c.value === "") ?? campuri.at(-1) ?? null;
}

export const focusPrimulGol = (radacina) => campDeFocus(radacina)?.focus();
