// The shell's address checks: whose pages may call, where frames may go,
// what the shell plugin may open.
#include <gtest/gtest.h>

#include "shell/shell.h"

namespace {

using namespace ziri::shell;

// Each URI is checked against two expectations: whether adresa_proprie counts it as the shell's
// own page, and whether navigare_permisa lets a frame go there. The URI is printed on failure.
TEST(Verificari, Adrese) {
  struct Caz {
    std::string uri;
    bool proprie, navigare;
  };
  // Own pages use the ziri scheme with host exactly localhost, with or without a path or query. A
  // blob wrapping such an address may be navigated to but is not itself own. Look-alike hosts, a
  // host-less ziri:index.html, other schemes and the empty string fail both checks.
  const Caz cazuri[] = {
      {"ziri://localhost/index.html", true, true},
      {"ziri://localhost/", true, true},
      {"ziri://localhost", true, true},
      {"ziri://localhost/documente?x=1", true, true},
      {"blob:ziri://localhost/0b7c-11", false, true},
      {"ziri://localhost.evil/index.html", false, false},
      {"ziri://localhostx/", false, false},
      {"ziri://alta/index.html", false, false},
      {"ziri:index.html", false, false},
      {"http://localhost/index.html", false, false},
      {"https://exemplu.ro/", false, false},
      {"file:///etc/passwd", false, false},
      {"data:text/html,<p>x</p>", false, false},
      {"about:blank", false, false},
      {"javascript:alert(1)", false, false},
      {"", false, false},
  };
  for (const auto& c : cazuri) {
    EXPECT_EQ(adresa_proprie(c.uri), c.proprie) << c.uri;
    EXPECT_EQ(navigare_permisa(c.uri), c.navigare) << c.uri;
  }
}

TEST(Verificari, DeschidereExterna) {
  struct Caz {
    std::string adresa;
    bool permisa;
  };
  // Here http and https (in any letter case), mailto and tel with something after the scheme are
  // accepted. An empty host or target, a space or newline, bare paths, file, ftp, javascript, smb
  // and the empty string are refused.
  const Caz cazuri[] = {
      {"https://zulvo.ro/ajutor", true},
      {"http://zulvo.ro", true},
      {"HTTPS://zulvo.ro", true},
      {"mailto:ajutor@zulvo.ro", true},
      {"tel:0211234567", true},
      {"https://", false},
      {"https:///etc/passwd", false},
      {"mailto:", false},
      {"tel:", false},
      {"https://zulvo.ro/a b", false},
      {"https://zulvo.ro/\n", false},
      {"/bin/sh", false},
      {"file:///etc/passwd", false},
      {"C:\\Windows\\notepad.exe", false},
      {"ftp://zulvo.ro", false},
      {"javascript:alert(1)", false},
      {"smb://server/share", false},
      {"", false},
  };
  for (const auto& c : cazuri)
    EXPECT_EQ(deschidere_externa_permisa(c.adresa), c.permisa) << c.adresa;
}

}  // namespace
