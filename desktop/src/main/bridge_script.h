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
  const encode = async (payload) => {
    if (payload instanceof ArrayBuffer) return [payload, 'application/octet-stream'];
    if (ArrayBuffer.isView(payload)) {
      const bytes = payload.buffer.slice(payload.byteOffset, payload.byteOffset + payload.byteLength);
      return [bytes, 'application/octet-stream'];
    }
    // Blob bodies must never reach the host as such: send their bytes.
    if (payload instanceof Blob) return [await payload.arrayBuffer(), 'application/octet-stream'];
    return [JSON.stringify(payload == null ? {} : payload), 'application/json'];
  };
  const invoke = async (name, payload, options) => {
    const [body, type] = await encode(payload);
    const headers = new Headers((options && options.headers) || {});
    headers.set('content-type', type);
    headers.set('x-lumora-ipc', secret);
    let response;
    try {
      response = await send(endpoint + encodeURIComponent(name), { method: 'POST', headers, body, cache: 'no-store' });
    } catch (error) {
      throw String((error && error.message) || error);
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
