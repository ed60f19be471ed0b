/*
 * Grants one edit at a time per job. claim refuses with 409 at the version limit and with 429 when
 * the job id is already in the shared set. Otherwise it inserts the id and returns a handle whose
 * deleter removes it again.
 */
#include "edit_turns.h"

namespace lumora {
namespace {

const char* const kEditRunning = "这件作品正在修图，请等这一次完成后再发送。";
const std::string kTooManyEdits = "这件作品已有 " + std::to_string(kMaxEditsPerJob) +
                                  " 个修图版本，达到上限，不能再保存新的版本。";

}  // namespace

std::shared_ptr<void> EditTurns::claim(const Job& job, Refusal& refusal) const {
  if (job.edits.size() >= kMaxEditsPerJob) {
    refusal = {409, kTooManyEdits};
    return nullptr;
  }
  std::lock_guard lock(running_->mutex);
  if (!running_->jobs.insert(job.job_id).second) {
    refusal = {429, kEditRunning};
    return nullptr;
  }
  // The deleter keeps its own copy of running_, so the set stays alive for the handle even if the
  // EditTurns that issued it is gone.
  return std::shared_ptr<void>(running_.get(), [running = running_, id = job.job_id](void*) {
    std::lock_guard lock(running->mutex);
    running->jobs.erase(id);
  });
}

}  // namespace lumora
