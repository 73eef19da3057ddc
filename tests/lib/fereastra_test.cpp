// The real window under a private X server: the shipped program, and the
// real shell, bridge and handler around a test page of their own.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>

#include "ecran.h"
#include "seif/dosar_temp.h"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using ziri::teste::DosarTemp;
using ziri_test::Ecran;

std::vector<std::string> mediu(const DosarTemp& d, const Ecran& e) {
  return {"DISPLAY=" + e.display(), "HOME=" + d.cale().string(),
          "XDG_DATA_HOME=" + (d.cale() / "date").string(),
          "XDG_CACHE_HOME=" + (d.cale() / "cache").string(),
          "XDG_CONFIG_HOME=" + (d.cale() / "config").string()};
}

// The window appears at its start size and refuses to get smaller than
// its minimum, but grows.
void verifica_marimile(const Ecran& ecran, const std::string& id) {
  EXPECT_EQ(ecran.marime(id), std::pair(1280, 860));
  ecran.redimensioneaza(id, 500, 400);
  EXPECT_TRUE(ziri_test::pana_cand([&] { return ecran.marime(id) == std::pair(980, 640); }, 10s))
      << ecran.marime(id).first << "x" << ecran.marime(id).second;
  ecran.redimensioneaza(id, 1500, 1000);
  EXPECT_TRUE(ziri_test::pana_cand([&] { return ecran.marime(id) == std::pair(1500, 1000); }, 10s));
  ecran.redimensioneaza(id, 1280, 860);
}

TEST(Fereastra, ProgramulLivrat) {
  Ecran ecran;
  ASSERT_FALSE(ecran.display().empty()) << "Xvfb did not start";
  DosarTemp dosar;
  pid_t pid = ziri_test::porneste_proces({ZIRI_PROGRAM}, mediu(dosar, ecran));
  ASSERT_GT(pid, 0);

  std::string id;
  ASSERT_TRUE(
      ziri_test::pana_cand([&] { return !(id = ecran.fereastra("ZULVO Ziri")).empty(); }, 60s));
  verifica_marimile(ecran, id);
  EXPECT_TRUE(std::filesystem::is_directory(dosar.cale() / "date" / "ro.zulvo.ziri"));
  // Time for the page to draw its first status answer, for the picture.
  std::this_thread::sleep_for(3s);
  ecran.captura(std::filesystem::path(ZIRI_CAPTURI) / "program-livrat.png");

  ecran.inchide(id);
  auto stare = ziri_test::asteapta_iesirea(pid, 20s);
  if (!stare) ziri_test::opreste(pid);
  EXPECT_EQ(stare, 0) << "closing the window ends the process";
}

// What is already at the data folder's place is used, or left, as it is;
// neither stops the start.
TEST(Fereastra, DosarulDeDateExistent) {
  Ecran ecran;
  ASSERT_FALSE(ecran.display().empty()) << "Xvfb did not start";
  struct Caz {
    std::string nume;
    bool dosar;  // a folder with a file in it, else a file in the way
  };
  for (const Caz& c : {Caz{"dosar existent", true}, Caz{"fisier in cale", false}}) {
    DosarTemp dosar;
    auto date = dosar.cale() / "date" / "ro.zulvo.ziri";
    std::filesystem::create_directories(c.dosar ? date : date.parent_path());
    std::ofstream(c.dosar ? date / "chei.json" : date) << "neatins";

    pid_t pid = ziri_test::porneste_proces({ZIRI_PROGRAM}, mediu(dosar, ecran));
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(ziri_test::pana_cand([&] { return !ecran.fereastra("ZULVO Ziri").empty(); }, 60s))
        << c.nume;
    EXPECT_FALSE(ziri_test::asteapta_iesirea(pid, 2s)) << c.nume << ": the program stopped";
    ziri_test::opreste(pid);

    EXPECT_EQ(std::filesystem::is_directory(date), c.dosar) << c.nume;
    std::ifstream in(c.dosar ? date / "chei.json" : date);
    std::string continut((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(continut, "neatins") << c.nume;
  }
}

// A loopback port nobody listens on now.
int port_liber() {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t n = sizeof a;
  int port = -1;
  if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      getsockname(s, reinterpret_cast<sockaddr*>(&a), &n) == 0)
    port = ntohs(a.sin_port);
  close(s);
  return port;
}

// The TCP ports the process listens on (from its sockets and the kernel's
// tables).
std::set<int> porturi_ascultate(pid_t pid) {
  std::set<std::string> socluri;
  std::error_code ec;
  for (const auto& fd :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    auto tinta = std::filesystem::read_symlink(fd.path(), ec).string();
    if (tinta.starts_with("socket:[")) socluri.insert(tinta.substr(8, tinta.size() - 9));
  }
  std::set<int> porturi;
  for (const char* tabel : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::ifstream in(tabel);
    std::string linie;
    std::getline(in, linie);  // the heading
    while (std::getline(in, linie)) {
      std::istringstream c(linie);
      std::string nr, local, distant, stare, cozi, timer, retrans, uid, timeout, inode;
      c >> nr >> local >> distant >> stare >> cozi >> timer >> retrans >> uid >> timeout >> inode;
      if (stare == "0A" && socluri.contains(inode))
        porturi.insert(std::stoi(local.substr(local.find(':') + 1), nullptr, 16));
    }
  }
  return porturi;
}

// WebKit opens a remote-inspector port by itself when one of its variables
// names one: a normal run drops them, only --automation keeps them (the
// driver reaches the program through that port).
TEST(Fereastra, InspectorulLaDistantaDoarCuAutomatizare) {
  Ecran ecran;
  ASSERT_FALSE(ecran.display().empty()) << "Xvfb did not start";
  struct Caz {
    std::string nume;
    std::vector<std::string> argumente;
    bool asculta;
  };
  for (const Caz& c : {Caz{"normal", {ZIRI_PROGRAM}, false},
                       Caz{"alte argumente", {ZIRI_PROGRAM, "--automatizare", "automation"}, false},
                       Caz{"automatizare", {ZIRI_PROGRAM, "--automation"}, true}}) {
    DosarTemp dosar;
    int inspector = port_liber(), http = port_liber();
    auto m = mediu(dosar, ecran);
    m.push_back("WEBKIT_INSPECTOR_SERVER=127.0.0.1:" + std::to_string(inspector));
    m.push_back("WEBKIT_INSPECTOR_HTTP_SERVER=127.0.0.1:" + std::to_string(http));
    pid_t pid = ziri_test::porneste_proces(c.argumente, m);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(ziri_test::pana_cand([&] { return !ecran.fereastra("ZULVO Ziri").empty(); }, 60s))
        << c.nume;
    // The page is up by now, and with it every web-view object.
    std::this_thread::sleep_for(3s);
    auto porturi = porturi_ascultate(pid);
    EXPECT_EQ(!porturi.empty(), c.asculta) << c.nume << ": " << porturi.size() << " listening";
    if (!c.asculta) {
      EXPECT_FALSE(porturi.contains(inspector)) << c.nume;
      EXPECT_FALSE(porturi.contains(http)) << c.nume;
    }
    ziri_test::opreste(pid);
  }
}

// The environment of the web processes under the program, one text per process.
std::vector<std::string> mediile_proceselor_web(pid_t program) {
  std::vector<std::string> mediile;
  std::error_code ec;
  for (const auto& intrare : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string pid = intrare.path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(intrare.path() / "stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    // pid (comm) state ppid …: comm may hold spaces, so read after its ')'.
    const auto dupa = text.rfind(')');
    if (dupa == std::string::npos || text.find("(WebKitWebProces") == std::string::npos) continue;
    std::istringstream rest(text.substr(dupa + 1));
    std::string stare;
    pid_t parinte = 0;
    rest >> stare >> parinte;
    if (parinte != program) continue;
    std::ifstream environ(intrare.path() / "environ");
    mediile.emplace_back((std::istreambuf_iterator<char>(environ)),
                         std::istreambuf_iterator<char>());
  }
  return mediile;
}

// The web process paints on the CPU, unless the program's own environment
// says how it paints.
TEST(Fereastra, ProcesulWebPicteazaPeProcesor) {
  Ecran ecran;
  ASSERT_FALSE(ecran.display().empty()) << "Xvfb did not start";
  struct Caz {
    std::string nume;
    std::optional<std::string> dat;  // the variable as the program is started with it
    std::string asteptat;
  };
  for (const Caz& c : {Caz{"nesetata", std::nullopt, "1"}, Caz{"setata la 0", "0", "0"}}) {
    DosarTemp dosar;
    auto m = mediu(dosar, ecran);
    if (c.dat) m.push_back("WEBKIT_SKIA_ENABLE_CPU_RENDERING=" + *c.dat);
    pid_t pid = ziri_test::porneste_proces({ZIRI_PROGRAM}, m);
    ASSERT_GT(pid, 0);
    std::vector<std::string> mediile;
    EXPECT_TRUE(
        ziri_test::pana_cand([&] { return !(mediile = mediile_proceselor_web(pid)).empty(); }, 60s))
        << c.nume << ": no web process";
    for (const auto& text : mediile) {
      const std::string cautat =
          std::string("\0WEBKIT_SKIA_ENABLE_CPU_RENDERING=", 34) + c.asteptat + '\0';
      EXPECT_NE((std::string(1, '\0') + text).find(cautat), std::string::npos) << c.nume;
    }
    ziri_test::opreste(pid);
  }
}

TEST(Fereastra, FaraEcranOprireFatala) {
  DosarTemp dosar;
  auto erori = dosar.cale() / "erori.txt";
  pid_t pid = ziri_test::porneste_proces(
      {ZIRI_PROGRAM},
      {"DISPLAY=", "WAYLAND_DISPLAY=", "XDG_DATA_HOME=" + (dosar.cale() / "date").string()},
      erori.string());
  ASSERT_GT(pid, 0);
  auto stare = ziri_test::asteapta_iesirea(pid, 30s);
  if (!stare) ziri_test::opreste(pid);
  EXPECT_EQ(stare, 101);
  std::ifstream in(erori);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(text.find("aplicația nu a putut porni: "), std::string::npos) << text;
  EXPECT_FALSE(std::filesystem::exists(dosar.cale() / "date" / "ro.zulvo.ziri"));
}

std::vector<json> citeste_raportul(const std::filesystem::path& cale) {
  std::vector<json> linii;
  std::ifstream in(cale);
  for (std::string linie; std::getline(in, linie);)
    linii.push_back(json::parse(linie, nullptr, false));
  return linii;
}

TEST(Fereastra, PaginaDeTestPrinPunteaReala) {
  Ecran ecran;
  ASSERT_FALSE(ecran.display().empty()) << "Xvfb did not start";
  DosarTemp dosar;
  const auto raport = dosar.cale() / "raport.jsonl";
  pid_t pid =
      ziri_test::porneste_proces({ZIRI_APLICATIE_DE_TEST, raport.string()}, mediu(dosar, ecran));
  ASSERT_GT(pid, 0);

  std::string id;
  ASSERT_TRUE(
      ziri_test::pana_cand([&] { return !(id = ecran.fereastra("ZULVO Ziri")).empty(); }, 60s));
  verifica_marimile(ecran, id);

  auto are = [&](const std::string& nume) {
    for (const auto& l : citeste_raportul(raport))
      if (l.is_object() && l.value("nume", "") == nume) return true;
    return false;
  };
  ASSERT_TRUE(ziri_test::pana_cand([&] { return are("asteapta_dialog"); }, 60s));
  // Each dialog opens modal over the window; Escape cancels it. Real key
  // events (XTEST) go to the focused window, and there is no window
  // manager to give the dialog the focus.
  for (const std::string titlu : {"Alege un dosar", "Salvează ca", "Mesaj de test"}) {
    std::string dialog;
    EXPECT_TRUE(
        ziri_test::pana_cand([&] { return !(dialog = ecran.fereastra(titlu)).empty(); }, 20s))
        << titlu;
    std::this_thread::sleep_for(1s);
    if (titlu == "Alege un dosar")
      ecran.captura(std::filesystem::path(ZIRI_CAPTURI) / "pagina-de-test.png");
    if (!dialog.empty()) ziri_test::iesire("xdotool windowfocus --sync " + dialog + " key Escape");
  }
  EXPECT_TRUE(ziri_test::pana_cand([&] { return are("gata"); }, 20s));
  // The page changed its title; the window's stays.
  EXPECT_EQ(ziri_test::iesire("xdotool getwindowname " + id), "ZULVO Ziri\n");
  ziri_test::opreste(pid);

  std::map<std::string, json> rezultate;
  std::vector<std::string> apeluri, csp;
  for (const auto& l : citeste_raportul(raport)) {
    ASSERT_TRUE(l.is_object());
    if (l.contains("apel")) apeluri.push_back(l["apel"]);
    if (l.value("nume", "") == "csp")
      csp.push_back(l["ok"]["directiva"]);
    else if (l.contains("nume"))
      rezultate[l["nume"]] = l;
  }

  // The page is Romanian, and so is what the web view writes itself.
  auto limbi = rezultate["limbi"]["ok"];
  EXPECT_EQ(limbi["limba"], "ro") << limbi.dump();
  EXPECT_EQ(limbi["limbi"], json::array({"ro"})) << limbi.dump();

  auto stare = rezultate["stare"]["ok"];
  EXPECT_EQ(stare["versiune"], "0.1.1");
  EXPECT_EQ(stare["descuiat"], false);
  EXPECT_EQ(stare["are_pin"], false);
  EXPECT_EQ(stare["minute_inactivitate"], 5);
  EXPECT_TRUE(stare["secunde_ramase"].is_null());

  struct Caz {
    std::string nume;
    json asteptat;
  };
  const Caz respinse[] = {
      {"necunoscuta", "Command Stare_aplicatie not found"},
      {"text_invalid", "fișier \uFFFD.pdf"},
      {"argumente_gresite", nullptr},  // some invalid-args text, checked below
      {"octeti",
       "invalid args `pin` for command `descuie`: command descuie expected a value for key pin but "
       "the "
       "IPC call used a bytes payload"},
      {"acl_inchide", "Command plugin:window|close not allowed by ACL"},
      {"acl_redimensioneaza", "Command plugin:window|set_size not allowed by ACL"},
      {"acl_webview", "Command plugin:webview|create_webview_window not allowed by ACL"},
      {"acl_executa", "Command plugin:shell|execute not allowed by ACL"},
      {"shell_cale",
       "adresa nu poate fi deschisă: sunt permise doar adresele web, de e-mail și de telefon"},
  };
  for (const auto& c : respinse) {
    ASSERT_TRUE(rezultate[c.nume].contains("err")) << c.nume << ": " << rezultate[c.nume].dump();
    if (!c.asteptat.is_null()) {
      EXPECT_EQ(rezultate[c.nume]["err"], c.asteptat) << c.nume;
    }
  }
  EXPECT_TRUE(rezultate["argumente_gresite"]["err"].get<std::string>().starts_with(
      "invalid args `minute` for command `schimba_inactivitatea`: "));

  auto sarcina = rezultate["sarcina"]["ok"];
  EXPECT_TRUE(sarcina.contains("raspuns") ||
              (sarcina.contains("eroare") && sarcina["eroare"].is_string()))
      << sarcina.dump();
  EXPECT_EQ(rezultate["suprapuse"]["ok"], 20);
  // certificate_token without arguments: refused for its first key.
  EXPECT_EQ(std::count(apeluri.begin(), apeluri.end(), "certificate_token"), 5);

  EXPECT_EQ(rezultate["inghetat"]["ok"], (json{{"inghetat", true}, {"acelasi", true}}));
  EXPECT_EQ(rezultate["fereastra_noua"]["ok"], true);
  // Neither the page's inline script nor one added later ran, and the
  // policy reported them.
  EXPECT_FALSE(rezultate.contains("inline_a_rulat"));
  EXPECT_EQ(rezultate["inline_static"]["ok"], false);
  EXPECT_EQ(rezultate["inline_dinamic"]["ok"], false);
  EXPECT_FALSE(csp.empty());
  for (const auto& d : csp) EXPECT_TRUE(d.starts_with("script-src")) << d;

  // The sandboxed frame is of another origin: no bridge, no way to the
  // parent's, and its forged messages are refused before any handler.
  auto strain = rezultate["strain"]["ok"];
  RecordProperty("strain", strain.dump());
  EXPECT_EQ(strain["are_ziri"], false) << strain.dump();
  EXPECT_EQ(strain["parinte"], "refuzat") << strain.dump();
  // WebKit gives every frame the message channel; the forged calls on it
  // (a guessed key, no key) are answered with the refusal.
  if (strain.value("are_canal", false)) {
    for (const char* cheie : {"raspuns", "fara_cheie"})
      EXPECT_NE(strain.value(cheie, "").find("apel respins"), std::string::npos) << strain.dump();
  }
  EXPECT_EQ(std::count(apeluri.begin(), apeluri.end(), "test_strain"), 0);

  EXPECT_EQ(rezultate["tot_aici"]["ok"], "ziri://localhost/index.html");
  EXPECT_EQ(rezultate["in_timpul_dialogului"]["ok"], "0.1.1");
  for (const char* nume : {"dialog", "salvare", "mesaj"})
    EXPECT_TRUE(rezultate[nume].contains("ok") && rezultate[nume]["ok"].is_null())
        << rezultate[nume].dump();

  EXPECT_EQ(rezultate["dupa_descarcare"]["ok"], "ziri://localhost/index.html");
  for (const auto& f : std::filesystem::recursive_directory_iterator(dosar.cale()))
    EXPECT_NE(f.path().filename(), "descarcat.bin") << f.path();

  EXPECT_TRUE(std::filesystem::is_directory(dosar.cale() / "date" / "ro.zulvo.ziri"));
}

}  // namespace
