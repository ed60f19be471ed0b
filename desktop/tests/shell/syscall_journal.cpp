/*
 * Interposes fsync, rename, kill and killpg so tests can see the order in which the code under
 * test calls them. Each replacement records its call into the vector of the open SyscallJournal,
 * if there is one, and then calls the next definition found with dlsym, normally the C library's.
 * One mutex guards the vector and the pointer that a journal's constructor and destructor set and
 * clear.
 */
#include "syscall_journal.h"

#include <dlfcn.h>
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

namespace lumora::testing {
namespace {

std::mutex journal_mutex;
std::vector<SyscallRecord>* open_journal = nullptr;

void record(std::string call, std::string target, std::string detail = {}) {
  // record runs inside the interposed calls, so it keeps errno unchanged across its own allocation
  // and locking.
  const int saved_errno = errno;
  std::lock_guard lock(journal_mutex);
  // Calls made while no journal is open are not recorded.
  if (open_journal) open_journal->push_back({std::move(call), std::move(target), std::move(detail)});
  errno = saved_errno;
}

std::string path_of(int fd) {
  char buffer[4096];
  const auto link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = ::readlink(link.c_str(), buffer, sizeof buffer);
  // readlink does not write a terminating null, so only n bytes are used. If the link cannot be
  // read, the /proc path itself is recorded.
  return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : link;
}

// The C library's own definition of a function this file replaces.
template <class Function>
Function* next_definition(const char* name) {
  // RTLD_NEXT finds the next definition after this object in the search order, which skips the
  // replacements below.
  return reinterpret_cast<Function*>(dlsym(RTLD_NEXT, name));
}

}  // namespace

SyscallJournal::SyscallJournal() {
  std::lock_guard lock(journal_mutex);
  // Opening a journal installs a fresh vector, so records start empty from this point.
  open_journal = new std::vector<SyscallRecord>();
}

SyscallJournal::~SyscallJournal() {
  std::lock_guard lock(journal_mutex);
  delete open_journal;
  open_journal = nullptr;
}

std::vector<SyscallRecord> SyscallJournal::records() const {
  std::lock_guard lock(journal_mutex);
  // The records are returned as a copy taken under the lock.
  return *open_journal;
}

}  // namespace lumora::testing

using lumora::testing::record;

extern "C" int fsync(int fd) {
  // The static local is resolved once, on the first call, and reused after that.
  static auto* real = lumora::testing::next_definition<int(int)>("fsync");
  record("fsync", lumora::testing::path_of(fd));
  return real(fd);
}

extern "C" int rename(const char* from, const char* to) {
  static auto* real = lumora::testing::next_definition<int(const char*, const char*)>("rename");
  // The call is recorded before it is forwarded, so failed calls are recorded too.
  record("rename", from, to);
  return real(from, to);
}

extern "C" int kill(pid_t pid, int signal) {
  static auto* real = lumora::testing::next_definition<int(pid_t, int)>("kill");
  // The pid and the signal are recorded as decimal strings.
  record("kill", std::to_string(pid), std::to_string(signal));
  return real(pid, signal);
}

extern "C" int killpg(pid_t group, int signal) {
  static auto* real = lumora::testing::next_definition<int(pid_t, int)>("killpg");
  record("killpg", std::to_string(group), std::to_string(signal));
  return real(group, signal);
}
