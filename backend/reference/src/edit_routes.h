// POST /edit: the built-in photo editor. It reads the prompt into
// adjustments, develops a new version of the job's photo (or of an earlier
// version) and stores it as edit_<hex>.jpg beside the photo, answering its
// name and a signed link. Requests it cannot carry out are refused or named
// in the reply. With the user's own key and address the version is made by
// that images API instead; the key is used for that call only.
#pragma once

#include <httplib.h>

#include "decode_budget.h"
#include "job_store.h"
#include "own_image_api.h"
#include "signing.h"

namespace lumora {

struct EditServices {
  JobStore& store;
  const UrlSigner& signer;
  DecodeBudget& decodes;
  OwnApiPolicy own_api = {};
};

void install_edit_routes(httplib::Server& server, EditServices services);

}  // namespace lumora
