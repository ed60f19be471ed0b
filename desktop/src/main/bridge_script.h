/*
 * Holds the page-side bridge script as a template and fills in the per-run secret, the body limit
 * and the app origin. The script arms itself only in the top frame of the app origin and takes the
 * staging function off window. For each call it encodes the payload as JSON or as raw bytes, which
 * are staged, sent inline, or replaced by an oversize length. It then adds the secret header and
 * POSTs to the bridge path. Only the frozen invoke function is exposed, as window.__LUMORA_IPC__.
 */
#pragma once
// The page side of the command bridge, injected at document start into the
// app origin's top frame. The per-run secret lives only in this closure.
#include <string>
#include <string_view>

#include "app_identity.h"
#include "bridge_access.h"

namespace lumora {

// In the template, @SECRET@ and @LIMIT@ each appear once and @ORIGIN@ appears twice.
inline constexpr std::string_view kBridgeSecretPlaceholder = "@SECRET@";
inline constexpr std::string_view kBridgeLimitPlaceholder = "@LIMIT@";
inline constexpr std::string_view kBridgeOriginPlaceholder = "@ORIGIN@";

// Only one call at a time can use staging: stagingBusy stays set until that call's fetch settles,
// so a concurrent raw call sends its bytes inline instead. The header names and endpoint written
// literally here must match kBridgeStagedHeader, kBridgeOversizeHeader, kBridgeSecretHeader and
// kBridgePathPrefix.
inline constexpr std::string_view kBridgeScriptTemplate = R"js((() => {
  if (window.top !== window || location.origin !== '@ORIGIN@') return;
  const secret = '@SECRET@';
  const limit = @LIMIT@;
  const send = window.fetch.bind(window);
  const endpoint = '@ORIGIN@/__lumora_ipc__/';
  // The host's staging area for raw bodies, offered by its web-process
  // module: one call at a time copies its bytes there and sends only their
  // length; other calls send their bytes as the request body.
  const stage = window.__LUMORA_STAGE__;
  delete window.__LUMORA_STAGE__;
  let stagingBusy = false;
  // The caller's headers that a request can carry. A value the transport
  // refuses (a character beyond Latin-1, a line break) is left out, so the
  // command finds it missing, as it does every value that is not printable
  // ASCII, and answers with its own text.
  const carried = (given) => {
    const headers = new Headers();
    const entries = given instanceof Headers ? given.entries() : Object.entries(given || {});
    for (const [name, value] of entries) {
      try {
        headers.set(name, value);
      } catch {
        // left out
      }
    }
    return headers;
  };
  // Sets the body headers; answers the body and whether it was staged.
  // Bytes are taken within the caller's turn (staged, or copied by fetch),
  // so later changes by the caller do not reach the host. Bytes beyond the
  // limit are not sent: the command is told their length and refuses them.
  const encode = (payload, headers) => {
    headers.delete('x-lumora-staged');
    headers.delete('x-lumora-oversize');
    if (!(payload instanceof ArrayBuffer || ArrayBuffer.isView(payload))) {
      headers.set('content-type', 'application/json');
      return [JSON.stringify(payload == null ? {} : payload), false];
    }
    headers.set('content-type', 'application/octet-stream');
    if (payload.byteLength > limit) {
      headers.set('x-lumora-oversize', String(payload.byteLength));
      return [null, false];
    }
    const length = stage && !stagingBusy ? stage(payload) : -1;
    if (length < 0) return [payload, false];
    headers.set('x-lumora-staged', String(length));
    stagingBusy = true;
    return [null, true];
  };
  const invoke = async (name, payload, options) => {
    // Blob bodies must never reach the host as such: send their bytes.
    if (payload instanceof Blob) payload = await payload.arrayBuffer();
    const headers = carried(options && options.headers);
    const [body, staged] = encode(payload, headers);
    headers.set('x-lumora-ipc', secret);
    let response;
    try {
      response = await send(endpoint + encodeURIComponent(name), { method: 'POST', headers, body, cache: 'no-store' });
    } catch (error) {
      throw String((error && error.message) || error);
    } finally {
      // The host has read the staged bytes once it answers.
      if (staged) stagingBusy = false;
    }
    const text = await response.text();
    if (!response.ok) throw text;
    return text ? JSON.parse(text) : null;
  };
  Object.defineProperty(window, '__LUMORA_IPC__', { value: Object.freeze({ invoke }) });
})();)js";

inline std::string bridge_script(std::string_view secret) {
  std::string script(kBridgeScriptTemplate);
  // The secret and the limit are each replaced once; if a placeholder were absent, find would
  // return npos and replace would throw out_of_range.
  script.replace(script.find(kBridgeSecretPlaceholder), kBridgeSecretPlaceholder.size(), secret);
  script.replace(script.find(kBridgeLimitPlaceholder), kBridgeLimitPlaceholder.size(),
                 std::to_string(kMaxBridgeBody));
  // The search resumes at the replaced text, which works because the app origin contains no
  // placeholder; every occurrence gets replaced.
  for (auto at = script.find(kBridgeOriginPlaceholder); at != std::string::npos;
       at = script.find(kBridgeOriginPlaceholder, at))
    script.replace(at, kBridgeOriginPlaceholder.size(), kAppOrigin);
  return script;
}

}  // namespace lumora
