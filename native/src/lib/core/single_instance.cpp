#include "single_instance.hpp"

#include "system_error_text.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <glib-unix.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace tavro {
namespace {

namespace fs = std::filesystem;

constexpr const char *lock_name = "instance.lock";
constexpr const char *socket_name = "instance.sock";
constexpr std::size_t longest_message = 64 * 1024;
constexpr char accepted_reply = '+';

// An address for the socket; none when the path does not fit one.
std::optional<sockaddr_un> address_of(const fs::path &path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string text = path.string();
  if (text.size() >= sizeof address.sun_path)
    return std::nullopt;
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return address;
}

UniqueFd new_socket() {
  return UniqueFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
}

// The socket lies in the data folder when its path fits an address, else in the user's runtime
// folder under a name made from the data folder's.
fs::path socket_path_for(const fs::path &data_dir) {
  const fs::path beside = data_dir / socket_name;
  if (address_of(beside))
    return beside;
  const std::size_t hash = std::hash<std::string>{}(data_dir.string());
  return fs::path(g_get_user_runtime_dir()) / ("tavro-" + std::to_string(hash) + ".sock");
}

bool same_user(int connection) {
  ucred peer{};
  socklen_t size = sizeof peer;
  return ::getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::getuid();
}

// One hand-over: the message up to the end of the stream, bounded in size and time, so that a
// connection that never finishes cannot hold the window.
std::optional<std::string> read_message(int connection) {
  timeval limit{2, 0};
  ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  std::string message;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(connection, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0)
      return std::nullopt;
    if (got == 0)
      return message;
    message.append(buffer, static_cast<std::size_t>(got));
    if (message.size() > longest_message)
      return std::nullopt;
  }
}

} // namespace

struct InstanceLock::Listener {
  std::function<void(std::string)> receive;
};

std::optional<InstanceLock> InstanceLock::take(const fs::path &data_dir) {
  InstanceLock lock;
  std::error_code error;
  fs::create_directories(data_dir, error);
  lock.lock_ = UniqueFd(::open((data_dir / lock_name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (!lock.lock_)
    return lock;
  if (::flock(lock.lock_.get(), LOCK_EX | LOCK_NB) != 0)
    return errno == EWOULDBLOCK ? std::nullopt : std::optional<InstanceLock>(std::move(lock));

  // We hold the lock, so a socket file left here is a dead program's.
  lock.socket_path_ = socket_path_for(data_dir);
  ::unlink(lock.socket_path_.c_str());
  const auto address = address_of(lock.socket_path_);
  UniqueFd listening = new_socket();
  if (address && listening) {
    const mode_t before = ::umask(0077); // the socket is the user's alone
    const bool bound =
        ::bind(listening.get(), reinterpret_cast<const sockaddr *>(&*address), sizeof *address) == 0;
    ::umask(before);
    if (bound && ::listen(listening.get(), 8) == 0)
      lock.socket_ = std::move(listening);
  }
  return lock;
}

void InstanceLock::serve(std::function<void(std::string)> receive) {
  if (!socket_ || source_)
    return;
  listener_ = std::make_unique<Listener>(Listener{std::move(receive)});
  source_ = g_unix_fd_add(
      socket_.get(), G_IO_IN,
      +[](gint fd, GIOCondition, gpointer data) -> gboolean {
        UniqueFd connection(::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC));
        if (!connection || !same_user(connection.get()))
          return G_SOURCE_CONTINUE;
        std::optional<std::string> message = read_message(connection.get());
        if (!message)
          return G_SOURCE_CONTINUE;
        const char reply = accepted_reply;
        (void)::write(connection.get(), &reply, 1);
        connection.reset();
        static_cast<Listener *>(data)->receive(std::move(*message));
        return G_SOURCE_CONTINUE;
      },
      listener_.get());
}

InstanceLock::InstanceLock(InstanceLock &&other) noexcept
    : lock_(std::move(other.lock_)), socket_(std::move(other.socket_)),
      socket_path_(std::move(other.socket_path_)), source_(std::exchange(other.source_, 0)),
      listener_(std::move(other.listener_)) {}

InstanceLock::~InstanceLock() {
  if (source_)
    g_source_remove(source_);
  if (socket_)
    ::unlink(socket_path_.c_str());
}

void InstanceLock::stop_serving() {
  if (source_)
    g_source_remove(std::exchange(source_, 0));
  if (socket_) {
    socket_.reset();
    ::unlink(socket_path_.c_str());
  }
}

Result<void> hand_to_running_instance(const fs::path &data_dir, const std::string &path,
                                      std::chrono::milliseconds answer_wait) {
  const auto address = address_of(socket_path_for(data_dir));
  if (!address)
    return fail("the running program cannot be reached");
  UniqueFd connection = new_socket();
  if (!connection)
    return fail(last_system_error_text());
  if (::connect(connection.get(), reinterpret_cast<const sockaddr *>(&*address), sizeof *address) != 0)
    return fail("the running program is not listening");
  std::string_view rest = path;
  while (!rest.empty()) {
    const ssize_t written = ::write(connection.get(), rest.data(), rest.size());
    if (written < 0 && errno == EINTR)
      continue;
    if (written <= 0)
      return fail(last_system_error_text());
    rest.remove_prefix(static_cast<std::size_t>(written));
  }
  ::shutdown(connection.get(), SHUT_WR);
  const auto wait = std::chrono::duration_cast<std::chrono::microseconds>(answer_wait).count();
  timeval limit{static_cast<time_t>(wait / 1'000'000), static_cast<suseconds_t>(wait % 1'000'000)};
  ::setsockopt(connection.get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  char reply = 0;
  if (::read(connection.get(), &reply, 1) == 1 && reply == accepted_reply)
    return {};
  return fail("the running program did not answer");
}

Result<std::optional<InstanceLock>> take_lock_or_hand_over(const fs::path &data_dir, const std::string &path,
                                                           std::chrono::milliseconds patience) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  std::string why;
  for (;;) {
    if (std::optional<InstanceLock> lock = InstanceLock::take(data_dir))
      return std::optional<InstanceLock>(std::move(lock));
    const Result<void> handed = hand_to_running_instance(data_dir, path);
    if (handed)
      return std::optional<InstanceLock>();
    why = handed.error();
    if (std::chrono::steady_clock::now() >= deadline)
      return fail(why);
    // Either the holder is ending, or it took the lock a moment ago and does not listen yet.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

} // namespace tavro
