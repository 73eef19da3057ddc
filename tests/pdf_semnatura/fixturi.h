#pragma once
// PDF fixtures made with qpdf, one shape per case the signature must handle.

#include <cstdint>
#include <string>
#include <vector>

namespace fixturi {

enum class Adnotari { Fara, Directe, PrinReferinta };
enum class Formular { Absent, Direct, PrinReferinta, CampuriPrinReferinta };

struct Forma {
  int pagini = 1;
  Adnotari adnotari = Adnotari::Fara;    // on the last page: one link annotation
  Formular formular = Formular::Absent;  // one text field "Nume" on page 1
  bool fluxuri_obiecte = false;          // object streams and an xref stream
  // The pages under two inner nodes (the last one alone in the second),
  // then an empty inner node at the end of the root's Kids.
  bool arbore_adanc = false;
  bool bucla = false;                         // the root's Kids also holds the root: a loop
  std::string cutie_media = "[0 0 595 842]";  // every page's MediaBox
  int rotire = 0;                             // every page's Rotate, 0: none
  std::string cutie_decupata = "";            // every page's CropBox, empty: none
};

std::vector<std::uint8_t> fa_pdf(const Forma& forma);

// A one-page PDF 1.0 whose font is named /F#Regular in the page's resources,
// the font and the content: before PDF 1.2 a # is a plain letter of a name,
// which qpdf reads with a warning.
std::vector<std::uint8_t> fa_pdf_1_0_cu_diez();

// The standard security handler's algorithms.
enum class Criptare { Rc4_40, Rc4_128, Aes128, Aes256 };

// `pdf` encrypted; an empty `utilizator` opens without a password.
std::vector<std::uint8_t> cripteaza(const std::vector<std::uint8_t>& pdf, Criptare fel,
                                    const std::string& utilizator);

// `pdf` (a table form one) with an update whose trailer names the encryption
// dictionary of a public-key handler, which qpdf cannot open.
std::vector<std::uint8_t> cu_criptare_cu_cheie_publica(const std::vector<std::uint8_t>& pdf);

}  // namespace fixturi
