// What a killed run leaves in the data folder, removed at start before any
// task runs again: half-written temporary files, the scene files (and their
// containers) of tasks that never finished, and the folders of uploads that
// were never recorded.
#pragma once

#include "job_store.h"

namespace lumora {

void remove_leftovers(const JobStore& store);

}  // namespace lumora
