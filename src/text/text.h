#pragma once
// UTF-8 text from outside (server replies, file names, token fields, stored
// bytes): one repair and one white-space rule for every subsystem.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace ziri::text {

// The bytes as valid UTF-8: each maximal subpart of an ill-formed sequence
// becomes one U+FFFD, as the Unicode standard recommends (and WHATWG
// decoders do). So "\xC0\xAF" gives two, "\xED\xA0\x80" three, "\x80\x80" two,
// a cut-short "\xE2\x82" one.
std::string utf8_cu_inlocuire(std::string_view octeti);

// A JSON text with every character past ASCII written as its \u escape (a
// surrogate pair past U+FFFF), ill-formed bytes repaired as above: the same
// JSON value, in ASCII alone. Such characters can stand only inside JSON
// strings, where the escapes mean them. A text already in ASCII comes back
// as it is.
std::string json_ascii(std::string text);

// Without the Unicode White_Space characters (ASCII 09-0D and 20, U+0085,
// U+00A0, U+1680, U+2000-200A, U+2028, U+2029, U+202F, U+205F, U+3000) at the
// start, or at both ends. Only their exact UTF-8 forms count; other bytes,
// valid or not, stop the trimming.
std::string_view fara_spatii_la_inceput(std::string_view text);
std::string_view fara_spatii(std::string_view text);

// Without space and tab at the start, and space, tab, CR and LF at the end:
// an HTTP header line's value, its line end dropped.
std::string_view fara_spatii_ascii(std::string_view text);

// The character of the well-formed UTF-8 sequence that starts at byte `i`;
// none for an ill-formed one, or when `i` is past the end.
struct Caracter {
  char32_t cod;
  std::size_t lungime;  // in bytes
};
std::optional<Caracter> caracter_la(std::string_view text, std::size_t i);

// Whether byte `i` is not inside a character: it is not a UTF-8
// continuation byte, or it is the end.
bool inceput_de_caracter(std::string_view text, std::size_t i);

// The first `n` characters (counted by their lead bytes, not validated).
std::string_view primele_caractere(std::string_view text, std::size_t n);

}  // namespace ziri::text
