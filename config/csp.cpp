// The content security policy sent with the page.
#include <string>
#include <utility>
#include <vector>

#include "config/context.h"

namespace ziri::context {
namespace {

struct Directiva {
  std::string nume;
  std::vector<std::string> surse;
};

// Runs of spaces, tabs or newlines give no empty words. Other whitespace, such as "\r", stays
// inside a word.
std::vector<std::string> cuvinte(std::string_view text) {
  std::vector<std::string> rezultat;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n')) ++i;
    std::size_t inceput = i;
    while (i < text.size() && text[i] != ' ' && text[i] != '\t' && text[i] != '\n') ++i;
    if (i > inceput) rezultat.emplace_back(text.substr(inceput, i - inceput));
  }
  return rezultat;
}

// Each ";"-separated part becomes a name followed by its sources. Empty parts, such as a trailing
// ";", are dropped.
std::vector<Directiva> desparte(std::string_view politica) {
  std::vector<Directiva> directive;
  while (!politica.empty()) {
    auto capat = politica.find(';');
    auto bucata = politica.substr(0, capat);
    politica = capat == std::string_view::npos ? std::string_view{} : politica.substr(capat + 1);
    auto parti = cuvinte(bucata);
    if (parti.empty()) continue;
    Directiva d{std::move(parti.front()), {}};
    d.surse.assign(std::make_move_iterator(parti.begin() + 1),
                   std::make_move_iterator(parti.end()));
    directive.push_back(std::move(d));
  }
  return directive;
}

void adauga_hashuri(std::vector<Directiva>& directive, std::string_view nume,
                    const std::vector<std::string>& hashuri) {
  if (hashuri.empty()) return;
  Directiva* tinta = nullptr;
  // When a name repeats, the loop keeps the last one, so the hashes go there.
  for (auto& d : directive)
    if (d.nume == nume) tinta = &d;
  // A missing directive is appended after all configured ones.
  if (!tinta) tinta = &directive.emplace_back(Directiva{std::string(nume), {}});
  bool are_self = false;
  for (const auto& s : tinta->surse) are_self = are_self || s == "'self'";
  // 'self' is added ahead of the hashes only when it is absent.
  if (!are_self) tinta->surse.emplace_back("'self'");
  tinta->surse.insert(tinta->surse.end(), hashuri.begin(), hashuri.end());
}

}  // namespace

// Even without hashes, the output is re-joined with single spaces and "; ". For example, "a  x;;b"
// becomes "a x; b".
std::string construieste_csp(std::string_view configurat, std::span<const HashCsp> hashuri) {
  auto directive = desparte(configurat);
  std::vector<std::string> scripturi, stiluri;
  for (const auto& h : hashuri)
    (h.fel == FelHash::script ? scripturi : stiluri).emplace_back(h.sursa);
  adauga_hashuri(directive, "script-src", scripturi);
  adauga_hashuri(directive, "style-src", stiluri);

  std::string text;
  for (const auto& d : directive) {
    if (!text.empty()) text += "; ";
    text += d.nume;
    for (const auto& s : d.surse) text += " " + s;
  }
  return text;
}

}  // namespace ziri::context
