#pragma once
// The page side of the command bridge, injected at document start into the
// app origin's top frame. The per-run secret lives only in this closure.
#include <string>
#include <string_view>

namespace lumora {

inline constexpr std::string_view kBridgeSecretPlaceholder = "@SECRET@";

inline constexpr std::string_view kBridgeScriptTemplate = R"js((() => {
  if (window.top !== window || location.origin !== 'lumora://app') return;
  const secret = '@SECRET@';
  const send = window.fetch.bind(window);
  const endpoint = 'lumora://app/__lumora_ipc__/';
  // The host's staging area for raw bodies, offered by its web-process
  // module: one call at a time copies its bytes there and sends only their
  // length; other calls send their bytes as the request body.
  const stage = window.__LUMORA_STAGE__;
  delete window.__LUMORA_STAGE__;
  let stagingBusy = false;
  // Sets the body headers; answers the body and whether it was staged.
  // Bytes are taken within the caller's turn (staged, or copied by fetch),
  // so later changes by the caller do not reach the host.
  const encode = (payload, headers) => {
    headers.delete('x-lumora-staged');
    if (!(payload instanceof ArrayBuffer || ArrayBuffer.isView(payload))) {
      headers.set('content-type', 'application/json');
      return [JSON.stringify(payload == null ? {} : payload), false];
    }
    headers.set('content-type', 'application/octet-stream');
    const length = stage && !stagingBusy ? stage(payload) : -1;
    if (length < 0) return [payload, false];
    headers.set('x-lumora-staged', String(length));
    stagingBusy = true;
    return [null, true];
  };
  const invoke = async (name, payload, options) => {
    // Blob bodies must never reach the host as such: send their bytes.
    if (payload instanceof Blob) payload = await payload.arrayBuffer();
    const headers = new Headers((options && options.headers) || {});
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
  script.replace(script.find(kBridgeSecretPlaceholder), kBridgeSecretPlaceholder.size(), secret);
  return script;
}

}  // namespace lumora
