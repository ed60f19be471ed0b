#include "single_instance.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <gio/gunixsocketaddress.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "app_identity.h"

namespace lumora {
namespace {

std::filesystem::path runtime_file(const char* suffix) {
  return std::filesystem::path(g_get_user_runtime_dir()) / (std::string(kAppId) + suffix);
}

// Tells the running instance to come forward. It may still be starting up,
// so a refused connection is retried for a short while.
void signal_running_instance(const std::string& socket_path) {
  GSocketAddress* address = g_unix_socket_address_new(socket_path.c_str());
  GSocketClient* client = g_socket_client_new();
  for (int attempt = 0; attempt < 40; ++attempt) {
    GSocketConnection* connection =
        g_socket_client_connect(client, G_SOCKET_CONNECTABLE(address), nullptr, nullptr);
    if (connection) {
      GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(connection));
      g_output_stream_write_all(out, "activate\n", 9, nullptr, nullptr, nullptr);
      g_io_stream_close(G_IO_STREAM(connection), nullptr, nullptr);
      g_object_unref(connection);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  g_object_unref(client);
  g_object_unref(address);
}

}  // namespace

struct SingleInstance::Impl {
  int lock_fd = -1;
  std::string socket_path;
  GSocketService* service = nullptr;
  std::function<void()> on_activate;

  static gboolean on_incoming(GSocketService*, GSocketConnection*, GObject*, gpointer self) {
    static_cast<Impl*>(self)->on_activate();
    return FALSE;
  }

  ~Impl() {
    if (service) {
      g_socket_service_stop(service);
      g_object_unref(service);
      unlink(socket_path.c_str());
    }
    if (lock_fd >= 0) close(lock_fd);
  }
};

SingleInstance::SingleInstance(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
SingleInstance::~SingleInstance() = default;

std::unique_ptr<SingleInstance> SingleInstance::acquire(std::function<void()> on_activate) {
  auto impl = std::make_unique<Impl>();
  impl->socket_path = runtime_file(".sock").string();
  impl->on_activate = std::move(on_activate);
  std::filesystem::create_directories(g_get_user_runtime_dir());
  impl->lock_fd = open(runtime_file(".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (impl->lock_fd >= 0 && flock(impl->lock_fd, LOCK_EX | LOCK_NB) != 0) {
    signal_running_instance(impl->socket_path);
    return nullptr;
  }
  // Holding the lock (or unable to lock at all): be the running instance.
  unlink(impl->socket_path.c_str());
  impl->service = g_socket_service_new();
  GSocketAddress* address = g_unix_socket_address_new(impl->socket_path.c_str());
  g_socket_listener_add_address(G_SOCKET_LISTENER(impl->service), address, G_SOCKET_TYPE_STREAM,
                                G_SOCKET_PROTOCOL_DEFAULT, nullptr, nullptr, nullptr);
  g_object_unref(address);
  g_signal_connect(impl->service, "incoming", G_CALLBACK(Impl::on_incoming), impl.get());
  g_socket_service_start(impl->service);
  return std::unique_ptr<SingleInstance>(new SingleInstance(std::move(impl)));
}

}  // namespace lumora
