/*
 * Starts a private Xvfb server and learns its display number through a pipe passed with
 * -displayfd. It then sets DISPLAY in this process's environment, so spawned programs and popen
 * commands reach that server. The free functions spawn programs with an edited environment, wait
 * with a deadline, stop them, run shell commands and poll conditions. Ecran queries and resizes
 * windows through the xdotool, xwininfo and import commands. It closes a window by sending the
 * close request over its own Xlib connection.
 */
#pragma once
// A private X server for one test (Xvfb, display chosen by the server
// through -displayfd), and the small tools the window tests drive it with.

#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace ziri_test {

// Starts a program with extra or replaced environment entries ("NAME=value";
// a bare "NAME=" removes NAME); its standard error goes to `erori` if given.
inline pid_t porneste_proces(const std::vector<std::string>& argumente,
                             const std::vector<std::string>& mediu_in_plus = {},
                             const std::string& erori = "") {
  std::vector<std::string> mediu;
  // The child's environment starts as a copy of this process's. For each extra entry, nume is its
  // text up to and including '=', and every inherited entry with that prefix is dropped. The extra
  // entry is added only if it has a value: "DISPLAY=" removes DISPLAY, while "HOME=/t" replaces
  // HOME.
  for (char** e = environ; *e; ++e) mediu.emplace_back(*e);
  for (const auto& m : mediu_in_plus) {
    auto nume = m.substr(0, m.find('=') + 1);
    std::erase_if(mediu, [&](const std::string& x) { return x.starts_with(nume); });
    if (m.size() > nume.size()) mediu.push_back(m);
  }
  // These pointers point into the strings of argumente and mediu and are used only before the
  // function returns. Both arrays end with nullptr, as posix_spawn requires.
  std::vector<char*> argv, envp;
  for (const auto& a : argumente) argv.push_back(const_cast<char*>(a.c_str()));
  for (const auto& m : mediu) envp.push_back(const_cast<char*>(m.c_str()));
  argv.push_back(nullptr);
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actiuni;
  posix_spawn_file_actions_init(&actiuni);
  // Descriptor 2 of the child is opened on the file, truncated and created with mode 0600.
  if (!erori.empty())
    posix_spawn_file_actions_addopen(&actiuni, 2, erori.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
  pid_t pid = -1;
  // posix_spawnp searches PATH for argv[0]. On failure the caller gets -1 rather than the error
  // number.
  int rezultat = posix_spawnp(&pid, argv[0], &actiuni, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actiuni);
  return rezultat == 0 ? pid : -1;
}

// Waits for the process at most `limita`; its exit status, or nothing.
inline std::optional<int> asteapta_iesirea(pid_t pid, std::chrono::milliseconds limita) {
  auto sfarsit = std::chrono::steady_clock::now() + limita;
  while (std::chrono::steady_clock::now() < sfarsit) {
    int stare = 0;
    // The child is polled every 50 ms without blocking. Death by a signal gives 128 plus the
    // signal number, so SIGTERM (15) gives 143.
    if (waitpid(pid, &stare, WNOHANG) == pid)
      return WIFEXITED(stare) ? WEXITSTATUS(stare) : 128 + WTERMSIG(stare);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return std::nullopt;
}

inline void opreste(pid_t pid) {
  // A failed start (-1) never reaches kill, where -1 and 0 name groups of processes.
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  // SIGTERM gets five seconds of grace. After that SIGKILL and a blocking waitpid reap the child,
  // so no zombie is left.
  if (!asteapta_iesirea(pid, std::chrono::seconds(5))) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
}

// Runs a shell command line with DISPLAY set; its standard output.
inline std::string iesire(const std::string& comanda) {
  std::string text;
  // Standard error is discarded, and the output is read until end of file. If popen fails, the
  // result is empty.
  if (FILE* f = popen((comanda + " 2>/dev/null").c_str(), "r")) {
    char buf[4096];
    while (std::size_t n = fread(buf, 1, sizeof buf, f)) text.append(buf, n);
    pclose(f);
  }
  return text;
}

inline bool pana_cand(const std::function<bool()>& conditie, std::chrono::milliseconds limita) {
  auto sfarsit = std::chrono::steady_clock::now() + limita;
  while (std::chrono::steady_clock::now() < sfarsit) {
    if (conditie()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // One last check after the deadline lets a condition that became true at the end still count.
  return conditie();
}

class Ecran {
 public:
  Ecran() {
    int capete[2];
    // If any step fails, display_ stays empty, and the tests check for that.
    if (pipe(capete) != 0) return;
    pid_ = porneste_proces({"Xvfb", "-displayfd", std::to_string(capete[1]), "-screen", "0",
                            "1920x1080x24", "-nolisten", "tcp", "-noreset"});
    // The parent closes its copy of the write end, so read sees end of file if Xvfb exits without
    // writing. Each poll waits up to 20 s for the next byte, and the number ends at a newline.
    close(capete[1]);
    std::string numar;
    pollfd p{capete[0], POLLIN, 0};
    while (pid_ > 0 && poll(&p, 1, 20000) > 0) {
      char c;
      if (read(capete[0], &c, 1) != 1 || c == '\n') break;
      numar.push_back(c);
    }
    close(capete[0]);
    if (!numar.empty()) {
      display_ = ":" + numar;
      // setenv overwrites any DISPLAY already set, so later children and popen commands inherit
      // this server.
      setenv("DISPLAY", display_.c_str(), 1);
    }
  }
  ~Ecran() { opreste(pid_); }
  Ecran(const Ecran&) = delete;
  Ecran& operator=(const Ecran&) = delete;

  const std::string& display() const { return display_; }

  // The id of the top-level window with exactly this title.
  std::string fereastra(const std::string& titlu) const {
    // The anchored pattern matches only the exact title, and only the first id is kept when
    // several windows match. The result is empty when none match.
    auto text = iesire("xdotool search --name '^" + titlu + "$'");
    return text.substr(0, text.find('\n'));
  }

  std::pair<int, int> marime(const std::string& id) const {
    auto text = iesire("xwininfo -id " + id);
    auto numar = [&](const std::string& eticheta) {
      auto poz = text.find(eticheta);
      // A label missing from the xwininfo output gives -1 for that size.
      return poz == std::string::npos ? -1 : std::atoi(text.c_str() + poz + eticheta.size());
    };
    return {numar("Width: "), numar("Height: ")};
  }

  void redimensioneaza(const std::string& id, int latime, int inaltime) const {
    iesire("xdotool windowsize " + id + " " + std::to_string(latime) + " " +
           std::to_string(inaltime));
  }

  void captura(const std::filesystem::path& cale) const {
    iesire("import -window root '" + cale.string() + "'");
  }

  // What a window manager sends when the user closes the window.
  void inchide(const std::string& id) const {
    // A separate connection is opened for this one event. The id from xdotool is decimal, hence
    // base 10. XFlush sends the event before the connection closes.
    Display* d = XOpenDisplay(display_.c_str());
    if (!d) return;
    Window w = std::strtoul(id.c_str(), nullptr, 10);
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, w, False, NoEventMask, &e);
    XFlush(d);
    XCloseDisplay(d);
  }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

}  // namespace ziri_test
