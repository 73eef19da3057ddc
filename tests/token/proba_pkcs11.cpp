// The stub PKCS#11 module: forwards to the real module named by the test and
// injects the faults it is told to.
#include "proba_pkcs11.h"

#include <dlfcn.h>
#include <p11-kit/pkcs11.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>

namespace {

CK_FUNCTION_LIST real{};
// The table handed out by C_GetFunctionList: the real one with some entries replaced. Each
// proba_configureaza rebuilds it, and proba_configureaza must run before the module is used.
CK_FUNCTION_LIST lista{};
ProbaSetari setari;
std::mutex mutex_proba;
std::map<std::string, long> apeluri;
// Objects chosen to report an empty CKA_VALUE, at most valori_goale of them.
std::set<CK_OBJECT_HANDLE> vazute;
std::set<CK_SESSION_HANDLE> autentificate;
std::atomic<int> semnari{0};
// Stays -2 until a private-key search happens after configuration.
std::atomic<long> ultimul_id_cheie{-2};

void numara(const char* functie) {
  std::lock_guard b(mutex_proba);
  ++apeluri[functie];
}

// A negative limit never removes the token. With a limit of 2, two C_SignInit calls go through,
// and the third sees the token gone, as does any later present-only slot listing.
bool scos() {
  return setari.semnari_pana_la_scoatere >= 0 && semnari.load() >= setari.semnari_pana_la_scoatere;
}

CK_RV initializeaza(void* argumente) {
  numara("C_Initialize");
  return setari.modul_real ? real.C_Initialize(argumente) : CKR_OK;
}

CK_RV finalizeaza(void* rezervat) {
  numara("C_Finalize");
  return setari.modul_real ? real.C_Finalize(rezervat) : CKR_OK;
}

CK_RV lista_sloturi(CK_BBOOL prezent, CK_SLOT_ID* sloturi, CK_ULONG* numar) {
  numara("C_GetSlotList");
  if (setari.lista_sloturi_esueaza) return CKR_DEVICE_ERROR;
  if (!setari.modul_real) {
    *numar = 0;
    return CKR_OK;
  }
  // Only a present-only listing hides the slot once the token is removed.
  if (prezent && scos()) {
    *numar = 0;
    return CKR_OK;
  }
  return real.C_GetSlotList(prezent, sloturi, numar);
}

CK_RV autentifica(CK_SESSION_HANDLE s, CK_USER_TYPE tip, CK_UTF8CHAR* pin, CK_ULONG lungime) {
  numara("C_Login");
  if (setari.pin_blocat) return CKR_PIN_LOCKED;
  // Substitution needs an exact match of length and bytes.
  if (setari.pin_inlocuit && setari.pin_real && pin &&
      lungime == std::strlen(setari.pin_inlocuit) &&
      std::memcmp(pin, setari.pin_inlocuit, lungime) == 0) {
    pin = reinterpret_cast<CK_UTF8CHAR*>(const_cast<char*>(setari.pin_real));
    lungime = std::strlen(setari.pin_real);
  }
  CK_RV rv = real.C_Login(s, tip, pin, lungime);
  // An already-logged-in answer also marks the session, as it is logged in either way.
  if (rv == CKR_OK || rv == CKR_USER_ALREADY_LOGGED_IN) {
    std::lock_guard b(mutex_proba);
    autentificate.insert(s);
  }
  return rv;
}

CK_RV cauta_init(CK_SESSION_HANDLE s, CK_ATTRIBUTE* sablon, CK_ULONG numar) {
  bool cheie = false, certificat = false;
  long id = -1;
  for (CK_ULONG i = 0; i < numar; ++i) {
    // A CKA_CLASS value is read only when it has the right size. A private-key search records the
    // length of its CKA_ID, or -1 without one.
    if (sablon[i].type == CKA_CLASS && sablon[i].ulValueLen == sizeof(CK_OBJECT_CLASS)) {
      auto clasa = *static_cast<CK_OBJECT_CLASS*>(sablon[i].pValue);
      cheie = cheie || clasa == CKO_PRIVATE_KEY;
      certificat = certificat || clasa == CKO_CERTIFICATE;
    }
    if (sablon[i].type == CKA_ID) id = static_cast<long>(sablon[i].ulValueLen);
  }
  if (cheie) ultimul_id_cheie = id;
  bool ascuns = false;
  if (certificat && setari.certificate_ascunse) {
    std::lock_guard b(mutex_proba);
    ascuns = autentificate.count(s) == 0;
  }
  if (ascuns) {  // a class no object has: the search finds nothing
    static CK_OBJECT_CLASS nimic = CKO_VENDOR_DEFINED + 0x5A;
    CK_ATTRIBUTE gol{CKA_CLASS, &nimic, sizeof nimic};
    return real.C_FindObjectsInit(s, &gol, 1);
  }
  return real.C_FindObjectsInit(s, sablon, numar);
}

CK_RV atribute(CK_SESSION_HANDLE s, CK_OBJECT_HANDLE o, CK_ATTRIBUTE* sablon, CK_ULONG numar) {
  bool gol;
  {
    std::lock_guard b(mutex_proba);
    // The first valori_goale distinct objects read are remembered and answer an empty CKA_VALUE
    // until reconfiguration.
    if (vazute.size() < static_cast<std::size_t>(setari.valori_goale)) vazute.insert(o);
    gol = vazute.count(o) > 0;
  }
  CK_RV rezultat = CKR_OK;
  // Each attribute is forwarded on its own, so a fault in one still leaves the others filled.
  // Invalid or sensitive attributes are noted and the loop goes on; any other error returns at
  // once.
  for (CK_ULONG i = 0; i < numar; ++i) {
    auto& a = sablon[i];
    if (a.type == CKA_ID && setari.fara_id) {
      a.ulValueLen = CK_UNAVAILABLE_INFORMATION;
      rezultat = CKR_ATTRIBUTE_TYPE_INVALID;
    } else if (a.type == CKA_VALUE && gol) {
      a.ulValueLen = 0;
    } else if (CK_RV rv = real.C_GetAttributeValue(s, o, &a, 1); rv != CKR_OK) {
      if (rv != CKR_ATTRIBUTE_TYPE_INVALID && rv != CKR_ATTRIBUTE_SENSITIVE) return rv;
      rezultat = rv;
    }
  }
  return rezultat;
}

CK_RV info_token(CK_SLOT_ID slot, CK_TOKEN_INFO* info) {
  CK_RV rv = real.C_GetTokenInfo(slot, info);
  if (rv == CKR_OK && setari.eticheta) {
    // The label is a fixed-width field padded with spaces and not NUL-terminated; a longer
    // replacement is cut at the field width.
    std::memset(info->label, ' ', sizeof info->label);
    std::memcpy(info->label, setari.eticheta,
                std::min(std::strlen(setari.eticheta), sizeof info->label));
  }
  return rv;
}

CK_RV semnare_init(CK_SESSION_HANDLE s, CK_MECHANISM* m, CK_OBJECT_HANDLE cheie) {
  numara("C_SignInit");
  // The hook runs before the removal check, so it runs even on a refused call, and a refused call
  // does not add to semnari.
  if (setari.la_semnare) setari.la_semnare();
  if (scos()) return CKR_TOKEN_NOT_PRESENT;
  ++semnari;
  return real.C_SignInit(s, m, cheie);
}

CK_RV semneaza(CK_SESSION_HANDLE s, CK_BYTE* date, CK_ULONG lungime, CK_BYTE* semnatura,
               CK_ULONG* lungime_semnatura) {
  // Only a call with an output buffer is counted, so a length query followed by the signing call
  // counts once.
  if (semnatura) numara("C_Sign");
  return real.C_Sign(s, date, lungime, semnatura, lungime_semnatura);
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) CK_RV C_GetFunctionList(CK_FUNCTION_LIST** rezultat) {
  *rezultat = &lista;
  return CKR_OK;
}

// Settings are copied by value, so the texts they point to must outlive the configuration. A real
// module that fails to load leaves the no-slot mode. Otherwise the real module's table is the
// base, so functions not replaced below go straight to it.
__attribute__((visibility("default"))) void proba_configureaza(const ProbaSetari* noi) {
  setari = *noi;
  {
    std::lock_guard b(mutex_proba);
    apeluri.clear();
    vazute.clear();
    autentificate.clear();
  }
  semnari = 0;
  ultimul_id_cheie = -2;
  lista = CK_FUNCTION_LIST{};
  lista.version = {2, 40};
  if (setari.modul_real) {
    void* biblioteca = dlopen(setari.modul_real, RTLD_NOW | RTLD_LOCAL);  // kept for the process
    CK_FUNCTION_LIST* functii = nullptr;
    if (biblioteca) {
      auto ia = reinterpret_cast<CK_C_GetFunctionList>(dlsym(biblioteca, "C_GetFunctionList"));
      if (ia) ia(&functii);
    }
    if (!functii) {
      setari.modul_real = nullptr;
    } else {
      real = *functii;
      lista = real;
    }
  }
  // These four are always the stub's; the rest are replaced only when a real module exists to
  // forward to.
  lista.C_GetFunctionList = C_GetFunctionList;
  lista.C_Initialize = initializeaza;
  lista.C_Finalize = finalizeaza;
  lista.C_GetSlotList = lista_sloturi;
  if (setari.modul_real) {
    lista.C_Login = autentifica;
    lista.C_GetTokenInfo = info_token;
    lista.C_FindObjectsInit = cauta_init;
    lista.C_GetAttributeValue = atribute;
    lista.C_SignInit = semnare_init;
    lista.C_Sign = semneaza;
  }
}

__attribute__((visibility("default"))) long proba_apeluri(const char* functie) {
  std::lock_guard b(mutex_proba);
  auto it = apeluri.find(functie);
  return it == apeluri.end() ? 0 : it->second;
}

__attribute__((visibility("default"))) long proba_ultimul_id_cheie() { return ultimul_id_cheie; }
}
