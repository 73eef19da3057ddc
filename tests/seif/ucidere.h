#pragma once
// Runs work in a child process under ptrace and kills it with SIGKILL right
// after the n-th successful return of one of the given system calls: what a
// kill -9 at exactly that point of the work leaves on disk.
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace ziri::teste {

enum class Sfarsit { Ucis, Terminat };

// The calls that remove a file, on every architecture.
inline std::vector<long> apeluri_stergere() {
  return {
#ifdef SYS_unlink
      SYS_unlink,
#endif
      SYS_unlinkat};
}

// Ucis: killed right after the n-th successful call of `apeluri`;
// Terminat: the work ended before that. Throws when the child cannot be
// traced or ends otherwise, so a test that cannot kill fails.
inline Sfarsit ucide_dupa_apel(const std::function<void()>& lucru, const std::vector<long>& apeluri,
                               int al_catelea) {
  pid_t copil = ::fork();
  if (copil < 0) throw std::runtime_error("fork failed");
  if (copil == 0) {
    if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(100);
    ::raise(SIGSTOP);
    lucru();
    ::_exit(0);
  }
  int stare = 0;
  auto esec = [&](const std::string& ce) {
    ::kill(copil, SIGKILL);
    ::waitpid(copil, &stare, 0);
    return std::runtime_error(ce);
  };
  if (::waitpid(copil, &stare, 0) != copil || !WIFSTOPPED(stare))
    throw esec("the child did not stop for tracing (exit " + std::to_string(stare) + ")");
  if (::ptrace(PTRACE_SETOPTIONS, copil, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL) != 0)
    throw esec("ptrace refused");
  long apel = -1;
  int gasite = 0;
  int semnal = 0;
  for (;;) {
    if (::ptrace(PTRACE_SYSCALL, copil, nullptr, semnal) != 0) throw esec("ptrace refused");
    semnal = 0;
    if (::waitpid(copil, &stare, 0) != copil) throw esec("waitpid failed");
    if (WIFEXITED(stare)) {
      if (WEXITSTATUS(stare) != 0) throw std::runtime_error("the child failed on its own");
      return Sfarsit::Terminat;
    }
    if (WIFSIGNALED(stare)) throw std::runtime_error("the child died of a signal");
    if (WSTOPSIG(stare) != (SIGTRAP | 0x80)) {
      semnal = WSTOPSIG(stare);  // the child's own signal, passed on
      continue;
    }
    __ptrace_syscall_info info{};
    if (::ptrace(PTRACE_GET_SYSCALL_INFO, copil, sizeof info, &info) <= 0)
      throw esec("ptrace gives no system call information");
    if (info.op == PTRACE_SYSCALL_INFO_ENTRY) {
      apel = static_cast<long>(info.entry.nr);
    } else if (info.op == PTRACE_SYSCALL_INFO_EXIT && !info.exit.is_error &&
               std::ranges::find(apeluri, apel) != apeluri.end() && ++gasite == al_catelea) {
      ::kill(copil, SIGKILL);
      ::waitpid(copil, &stare, 0);
      return Sfarsit::Ucis;
    }
  }
}

}  // namespace ziri::teste
