import { useCallback, useEffect, useState } from "react";
import { deschideDialog, dosarScanuri, fisiereScanuri, seteazaDosarScanuri } from "./comenzi.js";

// The scanner's folder and the PDFs in it, read when the section opens and
// again after a change of folder or a send.
export function useDosarScanuri(onMesaj, onEroare) {
  const [dosar, setDosar] = useState("");
  const [fisiere, setFisiere] = useState([]);

  const reincarca = useCallback(async () => {
    try {
      const raspuns = await dosarScanuri();
      const nou = typeof raspuns === "string" ? raspuns : "";
      setDosar(nou);
      if (nou === "") {
        setFisiere([]);
        return;
      }
      const lista = await fisiereScanuri();
      setFisiere(Array.isArray(lista) ? lista : []);
    } catch (e) {
      await onEroare(e);
    }
  }, [onEroare]);

  useEffect(() => {
    // The folder and files are set when their answers arrive.
    // eslint-disable-next-line react-hooks/set-state-in-effect
    reincarca();
  }, [reincarca]);

  const alegeDosar = async () => {
    try {
      const ales = await deschideDialog({ directory: true, multiple: false, title: "Dosarul cu scanuri" });
      if (ales == null) return;
      await seteazaDosarScanuri(ales);
      onMesaj({ fel: "succes", text: "Dosarul cu scanuri a fost salvat." });
      await reincarca();
    } catch (e) {
      await onEroare(e);
    }
  };

  return { dosar, fisiere, reincarca, alegeDosar };
}
