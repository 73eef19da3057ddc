import ConfirmareSemnare from "./ConfirmareSemnare.jsx";
import DialogToken from "./DialogToken.jsx";

// Over the whole page during a signing run (`semnare`, from useSemnare):
// the token dialog when no certificate is chosen yet, the confirmation
// with the token PIN, and the notice while the run signs.
export default function DialoguriSemnare({ semnare }) {
  const { ales, deCertificat, deConfirmat, seSemneaza } = semnare;
  return (
    <>
      {deCertificat && (
        <DialogToken
          ales={ales}
          pentruSemnare={deCertificat.length}
          onAles={semnare.laCertificat}
          onInchide={semnare.renuntaLaCertificat}
        />
      )}
      {deConfirmat && (
        <ConfirmareSemnare
          documente={deConfirmat}
          certificat={ales}
          onConfirma={semnare.laConfirmare}
          onRenunta={semnare.renuntaLaConfirmare}
        />
      )}
      {seSemneaza && (
        <div className="fixed inset-0 z-50 flex items-center justify-center bg-slate-900/60">
          <div id="se-semneaza" className="rounded-xl bg-slate-800 px-6 py-4 text-white shadow-lg">
            Se semnează… nu scoateți tokenul din USB.
          </div>
        </div>
      )}
    </>
  );
}
