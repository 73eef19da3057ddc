// Texts that the page composes from the back end's answers.

export const plural = (n, unu, multi) => (n === 1 ? unu : multi);

export function mesajSincronizare(noi) {
  return {
    fel: "succes",
    text: noi > 0 ? `${noi} documente noi de semnat.` : "Nu au apărut documente noi.",
  };
}

export function mesajInceputSemnare(n) {
  return { fel: "info", text: `Se semnează ${n} ${plural(n, "document", "documente")}…` };
}

export function mesajRezultatSemnare({ semnate, esuate, mesaje }) {
  if (esuate === 0) {
    return {
      fel: "succes",
      text: `${semnate} ${plural(semnate, "document semnat și trimis", "documente semnate și trimise")}.`,
    };
  }
  return {
    fel: semnate > 0 ? "info" : "eroare",
    text: `${semnate} trimise, ${esuate} cu probleme: ${(mesaje ?? []).slice(0, 3).join(" · ")}`,
  };
}

export function mesajRezultatTrimitere({ trimise, esuate, mesaje, mutat_in }) {
  const parti = [];
  if (trimise) parti.push(`${trimise} ${plural(trimise, "document trimis", "documente trimise")}`);
  if (esuate) parti.push(`${esuate} ${plural(esuate, "eșuat", "eșuate")}`);
  if (mutat_in) parti.push("teancul a fost mutat în „trimise\"");
  let text = `${parti.join(", ")}.`;
  if (mesaje && mesaje.length > 0) text += ` ${mesaje.join(" · ")}`;
  return { fel: esuate ? "eroare" : "succes", text };
}

export function subtitluDialogToken(pentruSemnare) {
  if (pentruSemnare > 0) {
    const cine = pentruSemnare === 1 ? "Un document așteaptă" : `${pentruSemnare} documente așteaptă`;
    return `${cine} semnarea. Alegeți certificatul și continuăm.`;
  }
  return "Alegeți tokenul și certificatul cu care veți semna.";
}

export const mesajCertificatAles = (titular) => ({
  fel: "succes",
  text: `Veți semna cu certificatul lui ${titular}.`,
});

// After a detection: the first token found becomes the choice.
export function rezultatDetectare(drivere) {
  const cuToken = drivere.find((d) => Array.isArray(d.tokenuri) && d.tokenuri.length > 0);
  if (cuToken) {
    const token = cuToken.tokenuri[0];
    return {
      alegere: { cale: cuToken.cale, furnizor: cuToken.furnizor, slot: token.slot },
      mesaj: {
        fel: "succes",
        text: `Token găsit: ${token.eticheta || cuToken.furnizor}. Introduceți PIN-ul tokenului.`,
      },
    };
  }
  if (drivere.length > 0) {
    return {
      alegere: null,
      mesaj: {
        fel: "info",
        text: "Driverul e instalat, dar nu văd niciun token introdus. Introduceți tokenul în USB și căutați din nou.",
      },
    };
  }
  return {
    alegere: null,
    mesaj: {
      fel: "eroare",
      text: "Nu am găsit niciun driver de token. Instalați aplicația furnizorului (pentru DigiSign: SafeNet Authentication Client).",
    },
  };
}
