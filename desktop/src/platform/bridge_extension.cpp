// Web-process module of the command bridge: a staging area for raw bodies.
//
// A custom-scheme request body crosses from the web process to the host as
// one large message copied several times into fresh memory, which costs far
// more than writing the same bytes to disk. The host therefore shares one
// sealed memory block with the web process; this module lets the bridge
// script copy a raw body into it, and the bridge request then names the
// staged length instead of carrying the bytes. Everything else about the
// call (origin, view, secret, limits, answers) stays with the request.
#include <gio/gunixfdlist.h>
#include <sys/mman.h>
#include <unistd.h>
#include <webkit2/webkit-web-extension.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>

#include "app_identity.h"
#include "bridge_access.h"
#include "url_parts.h"

namespace {

using namespace lumora;

// The block the host shares with this process, and the page it was given to.
struct Staging {
  std::uint8_t* data = nullptr;
  std::size_t size = 0;
  guint64 page = 0;
};
Staging staging;

// The bytes of an ArrayBuffer or typed array; nullopt for anything else.
std::optional<std::span<const std::uint8_t>> bytes_of(JSCValue* value) {
  gsize size = 0;
  const void* data = nullptr;
  if (jsc_value_is_array_buffer(value)) {
    data = jsc_value_array_buffer_get_data(value, &size);
  } else if (jsc_value_is_typed_array(value)) {
    data = jsc_value_typed_array_get_data(value, nullptr);
    size = jsc_value_typed_array_get_size(value);
  } else {
    return std::nullopt;
  }
  return std::span(static_cast<const std::uint8_t*>(data), data ? size : 0);
}

// Copies raw bytes into the block; answers their length, or -1 when this
// page has no block or the value is not raw bytes that fit.
double stage(JSCValue* value, gpointer page) {
  if (!staging.data || staging.page != GPOINTER_TO_SIZE(page)) return -1;
  const auto bytes = bytes_of(value);
  if (!bytes || bytes->size() > staging.size) return -1;
  if (!bytes->empty()) std::memcpy(staging.data, bytes->data(), bytes->size());
  return static_cast<double>(bytes->size());
}

// The host answers only its main view, with the block's descriptor and size.
void map_staging(GObject* page, GAsyncResult* result, gpointer) {
  WebKitUserMessage* reply = webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(page), result, nullptr);
  if (!reply) return;
  GUnixFDList* fds = webkit_user_message_get_fd_list(reply);
  GVariant* size = webkit_user_message_get_parameters(reply);
  const int fd = fds && size && g_variant_is_of_type(size, G_VARIANT_TYPE_UINT64)
                     ? g_unix_fd_list_get(fds, 0, nullptr)
                     : -1;
  if (fd >= 0 && !staging.data) {
    const auto bytes = static_cast<std::size_t>(g_variant_get_uint64(size));
    void* data = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (data != MAP_FAILED)
      staging = {static_cast<std::uint8_t*>(data), bytes, webkit_web_page_get_id(WEBKIT_WEB_PAGE(page))};
  }
  if (fd >= 0) close(fd);
  g_object_unref(reply);
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  WebKitUserMessage* ask = webkit_user_message_new(std::string(kBridgeStagingMessage).c_str(), nullptr);
  webkit_web_page_send_message_to_view(page, ask, nullptr, map_staging, nullptr);
}

// Offers the staging function to the app's main frames; the bridge script
// takes it off the window before any page script runs.
void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
  const char* uri = webkit_frame_get_uri(frame);
  if (!webkit_frame_is_main_frame(frame) || !uri || origin_of(uri) != std::string(kAppOrigin)) return;
  JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
  JSCValue* function =
      jsc_value_new_function(context, nullptr, G_CALLBACK(stage), GSIZE_TO_POINTER(webkit_web_page_get_id(page)),
                             nullptr, G_TYPE_DOUBLE, 1, JSC_TYPE_VALUE);
  jsc_context_set_value(context, std::string(kBridgeStageFunction).c_str(), function);
  g_object_unref(function);
  g_object_unref(context);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(on_window_object_cleared), nullptr);
}
