#pragma once
// Records the system calls through which the shell makes files durable and
// ends processes (fsync, rename, kill, killpg). The test binary defines these
// functions itself, so the code under test calls them here; each is recorded
// while a journal is open and then handed on to the C library unchanged.
#include <ostream>
#include <string>
#include <vector>

namespace lumora::testing {

struct SyscallRecord {
  std::string call;    // "fsync", "rename", "kill" or "killpg"
  std::string target;  // fsync: the file's path; rename: its source; signals: the id
  std::string detail;  // rename: its destination; signals: the signal number
  bool operator==(const SyscallRecord&) const = default;
};

inline void PrintTo(const SyscallRecord& record, std::ostream* out) {
  *out << record.call << "(" << record.target << (record.detail.empty() ? "" : ", " + record.detail) << ")";
}

// Records calls from its construction until its destruction (one at a time).
class SyscallJournal {
 public:
  SyscallJournal();
  ~SyscallJournal();
  SyscallJournal(const SyscallJournal&) = delete;
  SyscallJournal& operator=(const SyscallJournal&) = delete;

  std::vector<SyscallRecord> records() const;
};

}  // namespace lumora::testing
