// The scans folder and the scanned stacks: listing, reading, sending.
#include <dirent.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <system_error>

#include "comenzi/corpuri.h"
#include "comenzi/poarta.h"
#include "comenzi/poarta_server.h"
#include "proprietar/proprietar.h"
#include "rulare/rulare.h"
#include "text/text.h"

namespace ziri::comenzi {

namespace {

namespace fs = std::filesystem;

std::string text_cale(const fs::path& p) { return api::utf8_cu_inlocuire(p.native()); }

std::string eroare_sistem(int cod) { return std::system_category().message(cod); }

std::expected<std::string, std::string> dosarul_stocat(StareComuna& stare) {
  auto baza = deschide_baza(stare);
  if (!baza) return std::unexpected(baza.error());
  auto valoare = baza->citeste_setare(setare::kDosarScanuri);
  if (!valoare) return std::unexpected(valoare.error().text());
  return valoare->value_or("");
}

// A stack is read whole into memory, so a larger file is refused before
// anything is read.
constexpr std::uint64_t kMarimeMaximaTeanc = std::uint64_t{2} << 30;
constexpr const char* kTextMarimeMaxima = "2 GiB";
constexpr const char* kCitireNepornita = "Citirea teancului nu a putut porni.";

// Why what a path leads to cannot be read as a stack, or nothing.
std::optional<std::string> motiv_refuz(const struct stat& st) {
  if (S_ISDIR(st.st_mode)) return "calea duce la un dosar, nu la un fișier";
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
    return "calea duce la un dispozitiv, nu la un fișier";
  if (S_ISFIFO(st.st_mode)) return "calea duce la un canal (FIFO), nu la un fișier";
  if (S_ISSOCK(st.st_mode)) return "calea duce la un socket, nu la un fișier";
  if (!S_ISREG(st.st_mode)) return "calea nu duce la un fișier obișnuit";
  if (static_cast<std::uint64_t>(st.st_size) > kMarimeMaximaTeanc)
    return fmt::format("are mai mult de {}, cât poate avea cel mult un teanc", kTextMarimeMaxima);
  return std::nullopt;
}

// The whole stack file, read on a blocking thread. Only a regular file (links
// followed) is opened: a device would be read without end and a FIFO would
// hold the thread until someone writes. The open itself never waits, and the
// check is made again on what was opened, so a path swapped meanwhile for a
// FIFO or a device is refused all the same.
std::expected<Octeti, std::string> citeste_fisierul(const std::string& cale) {
  auto esec = [](std::string_view motiv) {
    return std::unexpected(fmt::format("Nu pot citi fișierul: {}", motiv));
  };
  struct stat st {};
  if (::stat(cale.c_str(), &st) != 0) return esec(eroare_sistem(errno));
  if (auto motiv = motiv_refuz(st)) return esec(*motiv);
  Descriptor fd(::open(cale.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (fd.get() < 0) return esec(eroare_sistem(errno));
  if (::fstat(fd.get(), &st) != 0) return esec(eroare_sistem(errno));
  if (auto motiv = motiv_refuz(st)) return esec(*motiv);
  // Room for the whole file at once, filled by one read (more only when the
  // system hands it out in parts); a file that shrank meanwhile gives less.
  Octeti octeti(static_cast<std::size_t>(st.st_size));
  std::size_t citit = 0;
  while (citit < octeti.size()) {
    ssize_t n = ::read(fd.get(), octeti.data() + citit, octeti.size() - citit);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return esec(eroare_sistem(errno));
    if (n == 0) break;
    citit += static_cast<std::size_t>(n);
  }
  octeti.resize(citit);
  return octeti;
}

std::expected<teanc::TeancCitit, std::string> sarcina_citire_teanc(Octeti octeti) {
  auto pagini = teanc::citeste_paginile(octeti);
  if (!pagini) return std::unexpected(pagini.error().text());
  Octeti().swap(octeti);
  return teanc::grupeaza_bucatile(*pagini);
}

// Moves without ever replacing: the kernel refuses an existing target.
// Filesystems without RENAME_NOREPLACE get a hard link and an unlink, which
// refuse an existing target as well.
int muta_fara_inlocuire(const fs::path& din, const fs::path& in) {
  if (::renameat2(AT_FDCWD, din.c_str(), AT_FDCWD, in.c_str(), RENAME_NOREPLACE) == 0) return 0;
  int cod = errno;
  if (cod != EINVAL && cod != ENOSYS) return cod;
  if (::link(din.c_str(), in.c_str()) != 0) return errno;
  if (::unlink(din.c_str()) != 0) {
    cod = errno;
    ::unlink(in.c_str());
    return cod;
  }
  return 0;
}

struct RezultatTrimitere {
  std::uint64_t trimise = 0;
  std::uint64_t esuate = 0;
  std::vector<std::string> mesaje;
  std::optional<std::string> mutat_in;

  Json json() const {
    Json o = Json::object();
    o["trimise"] = trimise;
    o["esuate"] = esuate;
    o["mesaje"] = mesaje;
    o["mutat_in"] = mutat_in ? Json(*mutat_in) : Json(nullptr);
    return o;
  }
};

// The stack's new path inside "trimise" beside it, or nothing on any failure.
std::optional<std::string> muta_in_trimise(const std::string& cale) {
  const fs::path stiva(cale);
  if (stiva.empty() || !stiva.has_filename()) return std::nullopt;
  const fs::path trimise = stiva.parent_path() / "trimise";
  std::error_code ec;
  fs::create_directories(trimise, ec);
  if (ec) return std::nullopt;
  const auto stem = stiva.stem().native();
  fs::path tinta = trimise / stiva.filename();
  for (std::uint64_t n = 1;; ++n) {
    int cod = muta_fara_inlocuire(stiva, tinta);
    if (cod == 0) return text_cale(tinta);
    if (cod != EEXIST || n > 0xFFFFFFFFu) return std::nullopt;
    tinta = trimise / fmt::format("{}-{}.pdf", stem, n);
  }
}

}  // namespace

Rezultat dosar_scanuri(StareComuna& stare) {
  auto dosar = dosarul_stocat(stare);
  if (!dosar) return std::unexpected(dosar.error());
  return Json(*dosar);
}

Rezultat seteaza_dosar_scanuri(StareComuna& stare, std::string cale) {
  const std::string dosar(text::fara_spatii(cale));
  std::error_code ec;
  if (!dosar.empty() && !fs::is_directory(dosar, ec))
    return std::unexpected(std::string("Dosarul nu există."));
  auto baza = deschide_baza(stare);
  if (!baza) return std::unexpected(baza.error());
  if (auto r = baza->seteaza_setare(setare::kDosarScanuri, dosar); !r)
    return std::unexpected(r.error().text());
  return Json(nullptr);
}

Rezultat fisiere_scanuri(StareComuna& stare) {
  auto dosar = dosarul_stocat(stare);
  if (!dosar) return std::unexpected(dosar.error());
  if (dosar->empty()) return Json::array();
  Proprietar<DIR, ::closedir> lista_dosar(::opendir(dosar->c_str()));
  if (!lista_dosar)
    return std::unexpected(fmt::format("Nu pot citi dosarul {}: {}", *dosar, eroare_sistem(errno)));

  struct Intrare {
    std::int64_t sec, nsec;
    Json fisier;
  };
  std::vector<Intrare> gasite;
  // A failed read of one entry skips it; the listing goes on. A folder whose
  // reads keep failing ends the listing with what it gave so far.
  constexpr int kEsecuriLaRand = 16;
  for (int esecuri = 0; esecuri < kEsecuriLaRand;) {
    errno = 0;
    const dirent* intrare = ::readdir(lista_dosar.get());
    if (!intrare) {
      if (errno == 0) break;
      ++esecuri;
      continue;
    }
    esecuri = 0;
    const std::string_view nume(intrare->d_name);
    if (nume == "." || nume == "..") continue;
    const fs::path cale = fs::path(*dosar) / fs::path(nume);
    std::error_code e;
    if (!fs::is_regular_file(cale, e)) continue;
    const auto ext = cale.extension().native();
    if (ext.size() != 4 || (ext[1] | 0x20) != 'p' || (ext[2] | 0x20) != 'd' ||
        (ext[3] | 0x20) != 'f')
      continue;
    // Size and time of the entry itself, as the listing reports it.
    struct stat st {};
    if (::lstat(cale.c_str(), &st) != 0) continue;
    Json f = Json::object();
    f["cale"] = text_cale(cale);
    f["nume"] = text_cale(cale.filename());
    f["dimensiune"] = static_cast<std::uint64_t>(st.st_size);
    gasite.push_back({st.st_mtim.tv_sec, st.st_mtim.tv_nsec, std::move(f)});
  }
  std::stable_sort(gasite.begin(), gasite.end(), [](const Intrare& a, const Intrare& b) {
    return std::tie(a.sec, a.nsec) > std::tie(b.sec, b.nsec);
  });
  Json lista = Json::array();
  for (auto& g : gasite) lista.push_back(std::move(g.fisier));
  return lista;
}

Sarcina citeste_teanc(StareComuna& stare, rulare::Runtime& rulare, std::string cale) {
  if (auto baza = deschide_baza(stare); !baza) co_return std::unexpected(baza.error());
  auto citire = [cale = std::move(cale)]() -> std::expected<teanc::TeancCitit, std::string> {
    auto octeti = citeste_fisierul(cale);
    if (!octeti) return std::unexpected(std::move(octeti.error()));
    return sarcina_citire_teanc(std::move(*octeti));
  };
  auto teanc = co_await pe_blocant(rulare, std::move(citire), kCitireNepornita);
  if (!teanc) co_return std::unexpected(teanc.error());
  if (!*teanc) co_return std::unexpected(teanc->error());
  auto text = teanc::serializeaza_teancul(std::move(**teanc));
  if (!text) co_return std::unexpected(text.error().text());
  co_return Json::parse(*text);
}

Sarcina trimite_teanc(StareComuna& stare, rulare::Runtime& rulare, std::string cale,
                      std::vector<teanc::BucataDeTrimis> bucati) {
  auto sesiune = sesiune_server(stare);
  if (!sesiune) co_return std::unexpected(sesiune.error());
  if (bucati.empty()) co_return std::unexpected(std::string("Nu ați ales nicio bucată de trimis."));
  auto octeti_citite = co_await pe_blocant(
      rulare, [&cale] { return citeste_fisierul(cale); }, kCitireNepornita);
  if (!octeti_citite) co_return std::unexpected(octeti_citite.error());
  auto& octeti = *octeti_citite;
  if (!octeti) co_return std::unexpected(octeti.error());
  auto client = api::ClientApi::nou(sesiune->server);
  if (!client) co_return std::unexpected(client.error().text());

  RezultatTrimitere r;
  for (auto& b : bucati) {
    const auto N = static_cast<std::uint32_t>(b.pagini.size());
    if (N == 0) continue;
    auto esec = [&](std::string_view eroare) {
      r.esuate += 1;
      r.mesaje.push_back(fmt::format("{} {}: {}", b.tip, text::primele_caractere(b.id, 6), eroare));
    };
    // The page sends back what the reader found, but the values arrive from
    // outside: only a known type and a 24-digit id may name an upload.
    if (!teanc::eticheta_tip(b.tip) || !teanc::este_id_document(b.id)) {
      esec("tipul sau identificatorul documentului nu este valid");
      continue;
    }
    // The task awaits the cut, so the cut reads the stack in place instead
    // of a copy per piece.
    auto taiat = co_await pe_blocant(
        rulare, [&stiva = *octeti, &pagini = b.pagini] { return teanc::taie_pdf(stiva, pagini); },
        "Tăierea nu a putut porni.");
    if (!taiat) co_return std::unexpected(taiat.error());
    auto& pdf = *taiat;
    if (!pdf) {
      esec(pdf.error().text());
      continue;
    }
    auto trimis = co_await la_server<void>([&](auto gata) {
      client->trimite_scan(sesiune->token, teanc::cod_bucata(b.tip, b.id, 1, N),
                           fmt::format("{}-{}-scanat.pdf", b.tip, b.id), std::move(*pdf),
                           std::move(gata));
    });
    if (trimis) {
      r.trimise += 1;
    } else if (trimis.error().sesiune_expirata()) {
      co_return std::unexpected(trateaza_eroare_api(stare, std::move(trimis.error())));
    } else {
      esec(trimis.error().text());
    }
  }
  if (r.esuate == 0 && r.trimise >= 1) r.mutat_in = muta_in_trimise(cale);
  co_return r.json();
}

}  // namespace ziri::comenzi
