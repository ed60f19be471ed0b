// Bounds on a job's edits: one runs at a time per job (the page never sends
// a second before the first is answered), and a job keeps at most
// kMaxEditsPerJob versions, each listed in its record and its status answer.
#pragma once

#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "job_store.h"
#include "refusal.h"

namespace lumora {

// The page shows the last 300 entries of a retouch conversation: a request
// and an answer per version.
constexpr size_t kMaxEditsPerJob = 150;

class EditTurns {
 public:
  // The turn of `job`'s next edit, released when dropped; nothing, with
  // `refusal` set, when an edit of the job runs or it keeps the most versions.
  std::shared_ptr<void> claim(const Job& job, Refusal& refusal) const;

 private:
  struct Running {
    std::mutex mutex;
    std::set<std::string> jobs;
  };
  const std::shared_ptr<Running> running_ = std::make_shared<Running>();
};

}  // namespace lumora
