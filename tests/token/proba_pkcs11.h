#pragma once
// Control of the stub PKCS#11 module used by the tests. The stub forwards to a
// real module (SoftHSM) and adds the faults SoftHSM cannot show. A test loads
// the stub with dlopen (the same handle the code under test gets) and calls
// these through dlsym.

extern "C" {

struct ProbaSetari {
  const char* modul_real = nullptr;    // null: a module with no slot at all
  int lista_sloturi_esueaza = 0;       // C_GetSlotList answers CKR_DEVICE_ERROR
  int pin_blocat = 0;                  // C_Login answers CKR_PIN_LOCKED
  int semnari_pana_la_scoatere = -1;   // after this many C_SignInit the token is gone
  int fara_id = 0;                     // no object has CKA_ID
  int valori_goale = 0;                // the first N objects read have an empty CKA_VALUE
  void (*la_semnare)(void) = nullptr;  // called in each C_SignInit, before forwarding
  const char* eticheta = nullptr;      // replaces the token label, padded with spaces
  int certificate_ascunse = 0;         // certificates are found only in a logged-in session
  // With both set, a C_Login with exactly `pin_inlocuit` logs in to the real
  // module with `pin_real` instead, so the real module never holds the PIN
  // the test gave (NUL-terminated texts, compared where they lie).
  const char* pin_inlocuit = nullptr;
  const char* pin_real = nullptr;
};

using ProbaConfigureaza = void (*)(const ProbaSetari*);
using ProbaApeluri = long (*)(const char* functie);
// Length of CKA_ID in the last private-key search: -1 when it had no CKA_ID.
using ProbaUltimulIdCheie = long (*)();
}
