/*
 * Maps each KnownFolder value to its shell folder ID, asks the shell for the path and converts it
 * to UTF-8, answering nothing when the call fails.
 */
#include "known_folders.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include "wide_text.h"

namespace lumora {

std::optional<std::string> known_folder_path(KnownFolder folder) {
  const KNOWNFOLDERID& id = folder == KnownFolder::documents          ? FOLDERID_Documents
                            : folder == KnownFolder::roaming_app_data ? FOLDERID_RoamingAppData
                                                                      : FOLDERID_LocalAppData;
  wchar_t* path = nullptr;
  const HRESULT result = SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path);
  std::optional<std::string> out;
  if (SUCCEEDED(result) && path) out = to_utf8(path);
  // Freed on both paths, since the shell may allocate the buffer even when the call fails.
  CoTaskMemFree(path);
  return out;
}

}  // namespace lumora
