import { useCallback, useEffect, useRef, useState } from "react";

// One command call at a time for a form or a button: a submit that comes
// while the call runs (a double click, Enter pressed twice) does nothing, so
// the command never runs twice with the same input. `ocupat` is for the
// button; the ref answers at once, before the next render.
// `ruleaza(lucru)` awaits `lucru()` and answers what it answered, or
// undefined when it did not run. A failure `lucru` lets out goes to
// `onEroare` when one is given, else it is thrown on.
export function useComanda(onEroare) {
  const [ocupat, setOcupat] = useState(false);
  const ocupatAcum = useRef(false);
  const laEroare = useRef(onEroare);
  useEffect(() => {
    laEroare.current = onEroare;
  });

  const ruleaza = useCallback(async (lucru) => {
    if (ocupatAcum.current) return undefined;
    ocupatAcum.current = true;
    setOcupat(true);
    try {
      return await lucru();
    } catch (e) {
      if (!laEroare.current) throw e;
      await laEroare.current(e);
      return undefined;
    } finally {
      ocupatAcum.current = false;
      setOcupat(false);
    }
  }, []);

  return { ocupat, ruleaza };
}
