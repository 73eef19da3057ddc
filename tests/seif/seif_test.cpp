/*
 * Checks the vault layer: a master key wrapped under a PIN-derived key in a file of base64 fields,
 * blobs sealed under that key either whole or in place, the PIN rule, the strict base64 codec and
 * the self-erasing key type. The known-answer tests use values made outside the program, so the
 * key derivation and the wrap must match them byte for byte. Each damaged-file case starts from
 * the same known file, changes one thing and pins the exact error text, which fixes the order of
 * the unwrap's checks.
 */
#include "seif/seif.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace ziri::seif {
namespace {

Octeti octeti(std::string_view s) { return Octeti(s.begin(), s.end()); }

// Reads two hex digits per byte. A lone trailing digit is dropped because the loop needs i + 1 <
// size, and a non-hex pair makes std::stoi throw.
Octeti din_hex(std::string_view hex) {
  Octeti o;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    o.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  return o;
}

// Builds the 32-byte key start, start+1, …, start+31, with the cast wrapping past 255.
// cheie_secventa(0) is the key 00..1f that the outside values were made with.
CheieDate cheie_secventa(std::uint8_t start) {
  std::array<std::uint8_t, 32> b{};
  for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(start + i);
  return CheieDate(b);
}

std::string fel(const EroareSeif& e) { return e.text(); }

// Made outside the program: the PIN key with Debian's argon2 tool
// (echo -n 4821 | argon2 sare-de-test-16b -id -t 3 -k 65536 -p 1 -l 32 -r), and
// the wrap of the key 00..1f under it with Python's AESGCM, nonce a0..ab.
FisierChei fisier_cunoscut() {
  FisierChei f;
  f.sare = "c2FyZS1kZS10ZXN0LTE2Yg==";
  f.nonce = "oKGio6Slpqeoqaqr";
  f.cheie_invelita = "uWPWzbM5a2fHdrEVIrQGMBR6RT4h1jDFX75JdpndvTV3WMObka/jp8ZyzD8A1bM2";
  return f;
}

TEST(Seif, DespachetareaCheiiCunoscute) {
  // The right PIN must give back exactly the key 00..1f. A PIN one digit off must fail as a wrong
  // PIN, not as damaged data.
  auto cheie = despacheteaza_cheia(fisier_cunoscut(), "4821");
  ASSERT_TRUE(cheie) << cheie.error().text();
  auto asteptat = cheie_secventa(0);
  EXPECT_TRUE(std::ranges::equal(cheie->octeti(), asteptat.octeti()));
  auto gresit = despacheteaza_cheia(fisier_cunoscut(), "4822");
  ASSERT_FALSE(gresit);
  EXPECT_EQ(fel(gresit.error()), "PIN greșit");
}

TEST(Seif, BlobCunoscut) {
  // Python's AESGCM, key 00..1f, nonce b0..bb, the blob label as associated data.
  auto blob = din_hex(
      "b0b1b2b3b4b5b6b7b8b9babbd83b3b8bbca2cb3a349be28eed9510a1eb5d25b33540fd1b7efbe9a8639c7db653de"
      "1104e46303833004");
  // The blob carries its nonce in front, as the opening hex bytes show, so only the key is passed.
  auto clar = descifreaza(cheie_secventa(0), blob);
  ASSERT_TRUE(clar) << clar.error().text();
  EXPECT_EQ(std::string(clar->begin(), clar->end()), "Ana Popescu, Școala nr. 5");
}

TEST(Seif, InvelireSiDespachetare) {
  auto nou = creeaza_seif("123456");
  ASSERT_TRUE(nou);
  EXPECT_EQ(nou->fisier.versiune, 1);
  EXPECT_EQ(nou->fisier.incercari_gresite, 0u);
  // These are lengths of base64 text, not of bytes: 64 characters hold at most 48 bytes, room for
  // a 32-byte key and a 16-byte tag.
  EXPECT_EQ(nou->fisier.sare.size(), 24u);
  EXPECT_EQ(nou->fisier.nonce.size(), 16u);
  EXPECT_EQ(nou->fisier.cheie_invelita.size(), 64u);

  // A second wrap of the same key draws a fresh salt and nonce, so every field differs, yet both
  // files unwrap to the same key.
  auto doi = inveleste_cheia(nou->cheie, "123456");
  ASSERT_TRUE(doi);
  EXPECT_NE(doi->sare, nou->fisier.sare);
  EXPECT_NE(doi->nonce, nou->fisier.nonce);
  EXPECT_NE(doi->cheie_invelita, nou->fisier.cheie_invelita);
  for (const auto* f : {&nou->fisier, &*doi}) {
    auto cheie = despacheteaza_cheia(*f, "123456");
    ASSERT_TRUE(cheie);
    EXPECT_TRUE(std::ranges::equal(cheie->octeti(), nou->cheie.octeti()));
  }
}

TEST(Seif, RegulaPinului) {
  struct Caz {
    std::string pin;
    bool valid;
  };
  // Only 4 to 12 ASCII digits pass. The last case holds non-ASCII digits, which are refused.
  const Caz cazuri[] = {
      {"123", false},
      {"1234", true},
      {"123456789012", true},
      {"1234567890123", false},
      {"12a4", false},
      {"12 4", false},
      {"", false},
      {"\xd9\xa1\xd9\xa2\xd9\xa3\xd9\xa4", false},  // four Arabic-Indic digits
  };
  auto cheie = cheie_secventa(7);
  for (const auto& c : cazuri) {
    EXPECT_EQ(pin_valid(c.pin), c.valid) << c.pin;
    if (c.valid) continue;
    auto r = inveleste_cheia(cheie, c.pin);
    ASSERT_FALSE(r) << c.pin;
    EXPECT_EQ(fel(r.error()), "PIN-ul trebuie să aibă între 4 și 12 cifre");
  }
  // The unwrap only tries the PIN.
  auto r = despacheteaza_cheia(fisier_cunoscut(), "12a");
  ASSERT_FALSE(r);
  EXPECT_EQ(fel(r.error()), "PIN greșit");
}

TEST(Seif, FisierDeteriorat) {
  struct Caz {
    const char* ce;
    void (*strica)(FisierChei&);
    std::string text;
  };
  const std::string b64 = "date locale deteriorate: base64 nevalid";
  // The cases follow the unwrap's checks: broken base64, a changed or too-short wrapped key (which
  // fails authentication and so reads as a wrong PIN), a nonce of the wrong length, a salt too
  // short for Argon2, and a counter of 8, which wins even over broken base64.
  const Caz cazuri[] = {
      {"sare without padding", [](FisierChei& f) { f.sare.resize(22); }, b64},
      {"sare with non-zero trailing bits", [](FisierChei& f) { f.sare[21] = 'h'; }, b64},
      {"nonce with an extra =", [](FisierChei& f) { f.nonce += "="; }, b64},
      {"nonce with a character outside the alphabet", [](FisierChei& f) { f.nonce[3] = '-'; }, b64},
      {"cheie with an extra =", [](FisierChei& f) { f.cheie_invelita += "="; }, b64},
      {"one byte of the wrapped key changed",
       [](FisierChei& f) { f.cheie_invelita[10] = f.cheie_invelita[10] == 'A' ? 'B' : 'A'; },
       "PIN greșit"},
      {"wrapped key shorter than the tag", [](FisierChei& f) { f.cheie_invelita = "AAAA"; },
       "PIN greșit"},
      {"nonce of 9 bytes", [](FisierChei& f) { f.nonce = "oKGio6Slpqeo"; },
       "date locale deteriorate: nonce de lungime greșită"},
      {"salt shorter than Argon2 allows", [](FisierChei& f) { f.sare = "AAAA"; },
       "eroare internă de criptare"},
      {"counter 8 with the right PIN", [](FisierChei& f) { f.incercari_gresite = 8; },
       "prea multe încercări greșite; datele locale au fost șterse"},
      {"counter 8 with broken base64",
       [](FisierChei& f) {
         f.incercari_gresite = 8;
         f.sare = "!";
       },
       "prea multe încercări greșite; datele locale au fost șterse"},
  };
  for (const auto& c : cazuri) {
    auto f = fisier_cunoscut();
    c.strica(f);
    auto r = despacheteaza_cheia(f, "4821");
    ASSERT_FALSE(r) << c.ce;
    EXPECT_EQ(fel(r.error()), c.text) << c.ce;
  }
  auto f = fisier_cunoscut();
  // Seven wrong tries still let the right PIN through, so 8 is the first count that wipes.
  f.incercari_gresite = 7;
  EXPECT_TRUE(despacheteaza_cheia(f, "4821"));
}

TEST(Seif, CheieInvelitaDeLungimeGresita) {
  // An authentic wrap of 31 bytes under the same PIN key (Python's AESGCM).
  auto f = fisier_cunoscut();
  // Authentication passes here, so the length check on the unwrapped key runs after decryption and
  // refuses 31 bytes instead of 32.
  f.cheie_invelita = "uWPWzbM5a2fHdrEVIrQGMBR6RT4h1jDFX75JdpndvRU8VZrNCSXhDJGRbSF4SL0=";
  auto r = despacheteaza_cheia(f, "4821");
  ASSERT_FALSE(r);
  EXPECT_EQ(fel(r.error()), "date locale deteriorate: cheie master de lungime greșită");
}

TEST(Seif, Bloburi) {
  auto cheie = cheie_secventa(0);
  auto alta = cheie_secventa(1);
  // Sealing nothing still yields 28 bytes, the fixed overhead every blob carries.
  auto gol = cifreaza(cheie, {});
  ASSERT_TRUE(gol);
  EXPECT_EQ(gol->size(), 28u);
  auto inapoi = descifreaza(cheie, *gol);
  ASSERT_TRUE(inapoi);
  EXPECT_TRUE(inapoi->empty());

  auto text = octeti("Școala Gimnazială nr. 1");
  auto a = cifreaza(cheie, text);
  // Two seals of the same text differ, so each call draws its own nonce.
  auto b = cifreaza(cheie, text);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->size(), text.size() + 28);
  EXPECT_NE(*a, *b);
  EXPECT_EQ(*descifreaza(cheie, *a), text);

  struct Caz {
    std::size_t marime;
    std::string text;
  };
  // Up to 12 bytes the blob is refused by length. From 13 to 27 bytes it passes that check and
  // fails in decryption instead.
  const Caz cazuri[] = {
      {0, "date locale deteriorate: blob prea scurt"},
      {12, "date locale deteriorate: blob prea scurt"},
      {13, "date locale deteriorate: nu s-a putut descifra"},
      {27, "date locale deteriorate: nu s-a putut descifra"},
  };
  for (const auto& c : cazuri) {
    Octeti blob(gol->begin(),
                gol->begin() + static_cast<std::ptrdiff_t>(std::min(c.marime, gol->size())));
    blob.resize(c.marime, 0x5a);
    auto r = descifreaza(cheie, blob);
    ASSERT_FALSE(r) << c.marime;
    EXPECT_EQ(fel(r.error()), c.text) << c.marime;
  }
  auto sub_alta = descifreaza(alta, *a);
  ASSERT_FALSE(sub_alta);
  EXPECT_EQ(fel(sub_alta.error()), "date locale deteriorate: nu s-a putut descifra");
  auto modificat = *a;
  modificat.back() ^= 1;
  EXPECT_FALSE(descifreaza(cheie, modificat));
}

// Made where the data lies, across the pieces' edges: the buffer is the
// same blob cifreaza makes (descifreaza opens it), and turns back into the
// data; a changed byte is refused by both readers.
TEST(Seif, BlobPeLoc) {
  auto cheie = cheie_secventa(0);
  // The sizes sit on, just before and just after kBucataClara and 2^20, so the pieces' edges are
  // crossed in every way; 0 and 1 cover the smallest buffers.
  const std::size_t b = kBucataClara;
  for (std::size_t marime : {std::size_t{0}, std::size_t{1}, std::size_t{1} << 20,
                             (std::size_t{1} << 20) + 1, b - 1, b, b + 1, 2 * b + 12345}) {
    Octeti date(marime);
    for (std::size_t i = 0; i < marime; ++i) date[i] = static_cast<std::uint8_t>(i * 7919 >> 5);
    Octeti buf = date;
    ASSERT_TRUE(cifreaza_pe_loc(cheie, buf)) << marime;
    // marime_blob gives the sealed size for a plain size, and the in-place seal must grow the
    // buffer to exactly that.
    ASSERT_EQ(buf.size(), marime_blob(marime));
    EXPECT_EQ(*descifreaza(cheie, buf), date) << marime;
    Octeti stricat = buf;
    stricat[stricat.size() / 2] ^= 1;
    EXPECT_EQ(fel(descifreaza_pe_loc(cheie, stricat).error()),
              "date locale deteriorate: nu s-a putut descifra")
        << marime;
    ASSERT_TRUE(descifreaza_pe_loc(cheie, buf)) << marime;
    EXPECT_EQ(buf, date) << marime;
  }
  Octeti scurt(12);
  EXPECT_EQ(fel(descifreaza_pe_loc(cheie, scurt).error()),
            "date locale deteriorate: blob prea scurt");
}

TEST(Seif, Base64) {
  struct Caz {
    std::string text;
    std::optional<std::string> octeti;
  };
  // Only the standard alphabet with full = padding is accepted. Missing, extra or inner padding,
  // spaces, a newline, - and _, and a last character with non-zero leftover bits (Zh==, Zm9=) are
  // all refused.
  const Caz cazuri[] = {
      {"", ""},
      {"Zg==", "f"},
      {"Zm8=", "fo"},
      {"Zm9v", "foo"},
      {"Zm9vYg==", "foob"},
      {"Zg", std::nullopt},
      {"Zg=", std::nullopt},
      {"Zg===", std::nullopt},
      {"Zh==", std::nullopt},
      {"Zm9=", std::nullopt},
      {"Z===", std::nullopt},
      {"Zg==Zg==", std::nullopt},
      {"Zm 9v", std::nullopt},
      {"Zm9v\n", std::nullopt},
      {"-_==", std::nullopt},
  };
  for (const auto& c : cazuri) {
    auto r = din_base64(c.text);
    ASSERT_EQ(r.has_value(), c.octeti.has_value()) << c.text;
    if (!r) continue;
    EXPECT_EQ(std::string(r->begin(), r->end()), *c.octeti) << c.text;
    // Encoding the decoded bytes must give back the input, so each accepted text is the single
    // canonical form.
    EXPECT_EQ(base64(*r), c.text);
  }
}

TEST(CheieDate, MutareaStergeSursa) {
  auto a = cheie_secventa(1);
  // A move must zero the source's bytes, leaving no second copy of the key behind.
  CheieDate b(std::move(a));
  EXPECT_TRUE(std::ranges::all_of(a.octeti(), [](auto x) { return x == 0; }));
  EXPECT_EQ(b.octeti()[0], 1);
  // copie is independent: erasing b leaves c with bytes 1..32, so c[31] is 32.
  auto c = b.copie();
  b.sterge();
  EXPECT_TRUE(std::ranges::all_of(b.octeti(), [](auto x) { return x == 0; }));
  EXPECT_EQ(c.octeti()[31], 32);
}

}  // namespace
}  // namespace ziri::seif
