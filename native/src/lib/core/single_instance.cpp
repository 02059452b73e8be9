#include "single_instance.hpp"

#include "system_error_text.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <glib.h>
#include <poll.h>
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

// A hand-over is "<token>\n<path>": the token names the start that sends it, which sends the same
// one again when it retries, so a file that came through once is not opened a second time.
struct HandOver {
  std::string token;
  std::string path;
};

HandOver parse_hand_over(const std::string &message) {
  const std::size_t end = message.find('\n');
  if (end == std::string::npos)
    return {"", message};
  return {message.substr(0, end), message.substr(end + 1)};
}

std::string new_token() {
  return std::to_string(::getpid()) + "-" + std::to_string(g_random_int()) + std::to_string(g_random_int());
}

// How long a connection may take to send its whole message, and how many tokens are remembered.
constexpr auto message_time = std::chrono::seconds(2);
constexpr std::size_t remembered_tokens = 64;

} // namespace

// Hand-overs are read on a thread of their own, so that neither a slow connection nor a busy window
// delays the answer: a later start that waits for its answer in vain would hand its file again.
// What was read goes to the GLib main context; the window's thread never reads a socket.
struct InstanceLock::Listener {
  struct Delivery {
    std::function<void(std::string)> receive;
    bool serving = true; // main context only
  };
  std::shared_ptr<Delivery> delivery;
  UniqueFd wake_read, wake_write;
  std::thread thread;

  ~Listener() {
    if (thread.joinable()) {
      const char stop = 0;
      (void)::write(wake_write.get(), &stop, 1);
      thread.join();
    }
  }

  void deliver(std::string path) {
    struct Call {
      std::shared_ptr<Delivery> delivery;
      std::string path;
    };
    // Always queued on the main context (never run here, even while no loop owns it).
    GSource *source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(
        source,
        +[](gpointer data) -> gboolean {
          auto *call = static_cast<Call *>(data);
          if (call->delivery->serving)
            call->delivery->receive(std::move(call->path));
          return G_SOURCE_REMOVE;
        },
        new Call{delivery, std::move(path)}, +[](gpointer data) { delete static_cast<Call *>(data); });
    g_source_attach(source, g_main_context_default());
    g_source_unref(source);
  }

  void run(int listening) {
    struct Connection {
      UniqueFd fd;
      std::string message;
      std::chrono::steady_clock::time_point deadline;
    };
    std::vector<Connection> connections;
    std::vector<std::string> seen; // the latest tokens, oldest first
    for (;;) {
      std::vector<pollfd> polled{{wake_read.get(), POLLIN, 0}, {listening, POLLIN, 0}};
      for (const Connection &connection : connections)
        polled.push_back({connection.fd.get(), POLLIN, 0});
      int timeout = -1;
      const auto now = std::chrono::steady_clock::now();
      for (const Connection &connection : connections) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(connection.deadline - now).count();
        timeout = timeout < 0 ? static_cast<int>(std::max<long long>(left, 0))
                              : std::min(timeout, static_cast<int>(std::max<long long>(left, 0)));
      }
      if (::poll(polled.data(), polled.size(), timeout) < 0 && errno != EINTR)
        return;
      if (polled[0].revents)
        return;
      std::vector<Connection> open;
      for (std::size_t i = 0; i < connections.size(); ++i) {
        Connection &connection = connections[i];
        bool ended = false, complete = false;
        if (polled[i + 2].revents) {
          char buffer[4096];
          const ssize_t got = ::read(connection.fd.get(), buffer, sizeof buffer);
          if (got == 0)
            ended = complete = true;
          else if (got < 0)
            ended = errno != EINTR && errno != EAGAIN;
          else {
            connection.message.append(buffer, static_cast<std::size_t>(got));
            ended = connection.message.size() > longest_message;
          }
        }
        if (!ended && std::chrono::steady_clock::now() >= connection.deadline)
          ended = true;
        if (!ended) {
          open.push_back(std::move(connection));
          continue;
        }
        if (!complete)
          continue;
        const char reply = accepted_reply;
        // A start that gave up waiting has closed its end: a plain write would raise SIGPIPE and end
        // this program.
        (void)::send(connection.fd.get(), &reply, 1, MSG_NOSIGNAL);
        HandOver handed = parse_hand_over(connection.message);
        if (!handed.token.empty()) {
          if (std::find(seen.begin(), seen.end(), handed.token) != seen.end())
            continue; // a retry of a hand-over that came through: answered, not opened again
          seen.push_back(handed.token);
          if (seen.size() > remembered_tokens)
            seen.erase(seen.begin());
        }
        deliver(std::move(handed.path));
      }
      connections = std::move(open);
      if (polled[1].revents & POLLIN) {
        UniqueFd connection(::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (connection && same_user(connection.get()))
          connections.push_back({std::move(connection), {}, std::chrono::steady_clock::now() + message_time});
      }
    }
  }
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
  if (!socket_ || listener_)
    return;
  int wake[2];
  if (::pipe2(wake, O_CLOEXEC) != 0)
    return;
  auto listener = std::make_unique<Listener>();
  listener->wake_read = UniqueFd(wake[0]);
  listener->wake_write = UniqueFd(wake[1]);
  listener->delivery = std::make_shared<Listener::Delivery>(Listener::Delivery{std::move(receive)});
  listener->thread = std::thread([raw = listener.get(), listening = socket_.get()] { raw->run(listening); });
  listener_ = std::move(listener);
}

InstanceLock::InstanceLock(InstanceLock &&other) noexcept
    : lock_(std::move(other.lock_)), socket_(std::move(other.socket_)),
      socket_path_(std::move(other.socket_path_)), listener_(std::move(other.listener_)) {}

InstanceLock::~InstanceLock() {
  stop_serving();
}

void InstanceLock::stop_serving() {
  if (listener_) {
    // Hand-overs read but not yet delivered are dropped: the window has closed.
    listener_->delivery->serving = false;
    listener_.reset(); // ends and joins the reading thread
  }
  if (socket_) {
    socket_.reset();
    ::unlink(socket_path_.c_str());
  }
}

Result<void> hand_to_running_instance(const fs::path &data_dir, const std::string &path,
                                      std::chrono::milliseconds answer_wait, const std::string &token) {
  const auto address = address_of(socket_path_for(data_dir));
  if (!address)
    return fail("the running program cannot be reached");
  UniqueFd connection = new_socket();
  if (!connection)
    return fail(last_system_error_text());
  if (::connect(connection.get(), reinterpret_cast<const sockaddr *>(&*address), sizeof *address) != 0)
    return fail("the running program is not listening");
  const std::string message = token + "\n" + path;
  std::string_view rest = message;
  while (!rest.empty()) {
    const ssize_t written = ::send(connection.get(), rest.data(), rest.size(), MSG_NOSIGNAL);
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
  // One token for every try of this start: a try whose answer came late is not opened twice.
  const std::string token = new_token();
  std::string why;
  for (;;) {
    if (std::optional<InstanceLock> lock = InstanceLock::take(data_dir))
      return std::optional<InstanceLock>(std::move(lock));
    const Result<void> handed = hand_to_running_instance(data_dir, path, std::chrono::seconds(2), token);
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
