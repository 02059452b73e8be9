// Stopping the page's HTTP requests while they are in flight. The page names each request it may
// want to stop with an id of its own choosing; a cancel by that id, from any thread, makes the
// request fail with http_cancelled_text, whatever stage it has reached (connecting, waiting for the
// answer, reading the body).
#pragma once

#include "result.hpp"

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

typedef struct _GCancellable GCancellable;

namespace tavro {

// "The request was cancelled": what a fetch stopped by its caller fails with.
extern const char *const http_cancelled_text;

// One request's stop switch; thread-safe, and once set it stays set.
class HttpCancel {
public:
  HttpCancel();
  ~HttpCancel();
  HttpCancel(const HttpCancel &) = delete;
  HttpCancel &operator=(const HttpCancel &) = delete;

  void cancel();
  bool cancelled() const;
  GCancellable *cancellable() const { return cancellable_; }

private:
  GCancellable *cancellable_;
};

// The requests in flight that carry an id. An id is held only while its request runs. A cancel can
// reach the host before its request does (the page cancels while it is still handing over the
// request's body): an id cancelled while nothing runs under it is remembered for a while, and a
// request that then starts under it starts cancelled. A cancel that comes after the answer finds
// the id among those recently finished and changes nothing.
class RequestsInFlight {
public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  // Holds an id for as long as it lives.
  class Entry {
  public:
    Entry(RequestsInFlight *owner, std::uint64_t id, std::shared_ptr<HttpCancel> cancel)
        : owner_(owner), id_(id), cancel_(std::move(cancel)) {}
    Entry(Entry &&other) noexcept
        : owner_(std::exchange(other.owner_, nullptr)), id_(other.id_), cancel_(std::move(other.cancel_)) {}
    Entry &operator=(Entry &&) = delete;
    ~Entry();

    std::uint64_t id() const { return id_; }
    const std::shared_ptr<HttpCancel> &cancel() const { return cancel_; }

  private:
    RequestsInFlight *owner_;
    std::uint64_t id_;
    std::shared_ptr<HttpCancel> cancel_;
  };

  // How long, and how many, early cancels and finished ids are remembered.
  static constexpr std::chrono::seconds remembered_for{60};
  static constexpr std::size_t most_remembered = 256;

  explicit RequestsInFlight(Clock clock = std::chrono::steady_clock::now) : clock_(std::move(clock)) {}

  // Fails when a request under `id` is still running: two requests under one id could not be told
  // apart by a cancel.
  Result<Entry> start(std::uint64_t id);
  // True when a request under `id` was running (it now stops); false when there was none.
  bool cancel(std::uint64_t id);
  std::size_t size() const;
  // Early cancels not yet claimed by their request.
  std::size_t waiting_cancels() const;

private:
  struct Remembered {
    std::uint64_t id;
    std::chrono::steady_clock::time_point at;
  };

  void finish(std::uint64_t id);
  void forget_old(std::deque<Remembered> &list, std::chrono::steady_clock::time_point now);
  static bool holds(const std::deque<Remembered> &list, std::uint64_t id);

  Clock clock_;
  mutable std::mutex mutex_;
  std::map<std::uint64_t, std::shared_ptr<HttpCancel>> running_;
  std::deque<Remembered> cancelled_early_; // oldest first
  std::deque<Remembered> finished_;        // oldest first
};

} // namespace tavro
