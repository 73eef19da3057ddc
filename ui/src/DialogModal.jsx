import { useEffect, useLayoutEffect, useRef } from "react";

const FOCALIZABILE = "button, [href], input, select, textarea, [tabindex]:not([tabindex='-1'])";

const controale = (dialog) =>
  [...dialog.querySelectorAll(FOCALIZABILE)].filter((e) => !e.disabled && e.getClientRects().length > 0);

// A native modal dialog: what lies behind it takes no click and no focus,
// Tab and Shift+Tab go round its own controls, Escape calls `onEscape`, and
// when it goes the focus goes back to the control that opened it.
export default function DialogModal({ onEscape, children, ...atribute }) {
  const ref = useRef(null);
  const laEscape = useRef(onEscape);
  useEffect(() => {
    laEscape.current = onEscape;
  });
  // Set once Escape is passed on or the dialog goes: no second call.
  const terminat = useRef(false);

  useLayoutEffect(() => {
    const dialog = ref.current;
    // Read before the dialog takes the focus; a dialog that goes in the same
    // step (the token dialog before the confirmation) has given it back by now.
    const deschizator = document.activeElement;
    terminat.current = false;
    if (!dialog.open) dialog.showModal();
    // A frame behind the dialog may take the focus by itself (the PDF of
    // the viewer does when it lays itself out again): keys typed for the
    // dialog would go to it, and its Enter reloads the page. The focus is
    // taken back to where it was in the dialog.
    let ultimul = null;
    const laFocus = (e) => {
      if (dialog.contains(e.target)) ultimul = e.target;
    };
    const laBlur = () =>
      setTimeout(() => {
        const activ = document.activeElement;
        if (activ instanceof HTMLIFrameElement && !dialog.contains(activ) && dialog.open) {
          (ultimul?.isConnected ? ultimul : (controale(dialog)[0] ?? dialog)).focus();
        }
      });
    dialog.addEventListener("focusin", laFocus);
    window.addEventListener("blur", laBlur);
    return () => {
      dialog.removeEventListener("focusin", laFocus);
      window.removeEventListener("blur", laBlur);
      terminat.current = true;
      if (dialog.open) dialog.close();
      if (deschizator instanceof HTMLElement && deschizator.isConnected) deschizator.focus();
    };
  }, []);

  // The web view may refuse to hold the dialog open after Escape (with no
  // input since the last one it closes it anyway): the close is then
  // passed on as well, once.
  const laCancel = (e) => {
    e.preventDefault();
    if (terminat.current) return;
    terminat.current = true;
    laEscape.current?.();
  };
  const laClose = () => {
    if (terminat.current) return;
    terminat.current = true;
    laEscape.current?.();
  };

  const laTasta = (e) => {
    if (e.key !== "Tab") return;
    const lista = controale(ref.current);
    if (lista.length === 0) return;
    const primul = lista[0];
    const ultimul = lista.at(-1);
    const aici = ref.current.contains(document.activeElement);
    if (e.shiftKey && (!aici || document.activeElement === primul)) {
      e.preventDefault();
      ultimul.focus();
    } else if (!e.shiftKey && (!aici || document.activeElement === ultimul)) {
      e.preventDefault();
      primul.focus();
    }
  };

  return (
    <dialog ref={ref} onCancel={laCancel} onClose={laClose} onKeyDown={laTasta} {...atribute}>
      {children}
    </dialog>
  );
}
