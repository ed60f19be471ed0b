/*
 * Keeps one host running per user through a flock on a lock file plus a Unix socket, both in the
 * user's runtime folder. acquire tries the lock: the winner removes any stale socket, listens on
 * it and runs on_activate for every connection, while a loser connects, writes a line and returns
 * an empty claim. Impl owns the lock descriptor, the socket service and the callback; its
 * destructor stops listening, removes the socket file and releases the lock.
 */
#include "single_instance.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <gio/gunixsocketaddress.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "app_identity.h"

namespace lumora {
namespace {

std::filesystem::path runtime_file(const char* suffix) {
  return std::filesystem::path(g_get_user_runtime_dir()) / (std::string(kAppId) + suffix);
}

// Tells the running instance to come forward; false when none answered. It
// may still be starting up, so a refused connection is retried `attempts` times.
bool signal_running_instance(const std::string& socket_path, int attempts) {
  GSocketAddress* address = g_unix_socket_address_new(socket_path.c_str());
  GSocketClient* client = g_socket_client_new();
  bool reached = false;
  for (int attempt = 0; attempt < attempts && !reached; ++attempt) {
    // With 40 attempts the sleeps add up to about two seconds (39 × 50 ms).
    if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    GSocketConnection* connection =
        g_socket_client_connect(client, G_SOCKET_CONNECTABLE(address), nullptr, nullptr);
    if (!connection) continue;
    GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(connection));
    // The listening side never reads this line; any connection counts as one activation.
    g_output_stream_write_all(out, "activate\n", 9, nullptr, nullptr, nullptr);
    g_io_stream_close(G_IO_STREAM(connection), nullptr, nullptr);
    g_object_unref(connection);
    reached = true;
  }
  g_object_unref(client);
  g_object_unref(address);
  return reached;
}

enum class LockState { taken, held_elsewhere, unusable };

struct LockAttempt {
  LockState state;
  std::string error;  // why the lock is unusable
};

// Takes the single-instance lock, keeping its descriptor in `fd`.
LockAttempt take_lock(const std::filesystem::path& lock_file, int& fd) {
  std::error_code ec;
  std::filesystem::create_directories(lock_file.parent_path(), ec);
  fd = open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return {LockState::unusable, "cannot open " + lock_file.string() + ": " + std::strerror(errno)};
  // LOCK_NB makes a held lock fail at once instead of blocking; the lock lasts as long as the
  // descriptor stays open.
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) return {LockState::taken, {}};
  if (errno == EWOULDBLOCK) return {LockState::held_elsewhere, {}};
  return {LockState::unusable, "cannot lock " + lock_file.string() + ": " + std::strerror(errno)};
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

  // Only a process that reached listening has a service, so a process that never took the lock
  // leaves the running instance's socket file alone.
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

InstanceClaim SingleInstance::acquire(std::function<void()> on_activate) {
  auto impl = std::make_unique<Impl>();
  impl->socket_path = runtime_file(".sock").string();
  impl->on_activate = std::move(on_activate);
  const auto lock = take_lock(runtime_file(".lock"), impl->lock_fd);
  // The holder may still be creating its socket, hence many attempts; the outcome is ignored
  // because this start hands over either way.
  if (lock.state == LockState::held_elsewhere) {
    signal_running_instance(impl->socket_path, 40);
    return {};
  }
  if (lock.state == LockState::unusable) {
    // Without the lock nothing tells this process it is the only one: hand
    // over to an instance that answers, and never become a second one.
    if (signal_running_instance(impl->socket_path, 1)) return {};
    // Returning here destroys impl, closing the lock descriptor if open was able to produce one.
    return {nullptr, lock.error};
  }
  // A socket file left by an instance that died without cleanup would make binding fail; holding
  // the lock shows no live owner uses it.
  unlink(impl->socket_path.c_str());
  impl->service = g_socket_service_new();
  GSocketAddress* address = g_unix_socket_address_new(impl->socket_path.c_str());
  g_socket_listener_add_address(G_SOCKET_LISTENER(impl->service), address, G_SOCKET_TYPE_STREAM,
                                G_SOCKET_PROTOCOL_DEFAULT, nullptr, nullptr, nullptr);
  g_object_unref(address);
  // impl.get() stays valid after impl moves into SingleInstance, since moving a unique_ptr keeps
  // the object's address.
  g_signal_connect(impl->service, "incoming", G_CALLBACK(Impl::on_incoming), impl.get());
  g_socket_service_start(impl->service);
  return {std::unique_ptr<SingleInstance>(new SingleInstance(std::move(impl))), std::nullopt};
}

}  // namespace lumora
