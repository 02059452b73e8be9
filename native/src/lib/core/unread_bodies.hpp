// The bodies of responses whose head the page already has (the two-step fetch: head first, body
// when the page asks for it), kept by request id until the page takes them. The host cannot be
// filled by bodies nobody reads: at most `most` are kept, the oldest unclaimed one giving way to a
// new one, and a body that has arrived is freed when it has not been taken within `keep`.
#pragma once

#include "http_cancel.hpp"
#include "json.hpp"
#include "result.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>

namespace tavro {

// How many bodies are kept at most, and how long one that has arrived waits to be taken.
struct UnreadBodyLimits {
  std::size_t most = 8;
  std::chrono::milliseconds keep = std::chrono::seconds(60);
};

class UnreadBodies {
public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  using BodyReply = std::function<void(Result<Bytes>)>;

  using Limits = UnreadBodyLimits;

  explicit UnreadBodies(Limits limits = {}, Clock clock = std::chrono::steady_clock::now);
  ~UnreadBodies();
  UnreadBodies(const UnreadBodies &) = delete;
  UnreadBodies &operator=(const UnreadBodies &) = delete;

  // A head is in and its body is on its way under `id`; `stop` ends that download if the body is
  // freed first. Replaces an earlier body under the same id. The ticket names this body to arrive().
  std::uint64_t expect(std::uint64_t id, std::shared_ptr<HttpCancel> stop);
  // The download ended, with the body or with its failure (over the limit, cancelled, cut off).
  // Ignored when that body has been freed meanwhile.
  void arrive(std::uint64_t id, std::uint64_t ticket, Result<Bytes> body);
  // Hands the body to `reply` (at once, or when it arrives) and frees it. Fails, without calling
  // `reply`, when no body is kept under `id`.
  Result<void> take(std::uint64_t id, BodyReply reply);
  // Stops and frees the body under `id`; a reader already waiting for it gets http_cancelled_text.
  // False when none was kept.
  bool drop(std::uint64_t id);
  // Frees the bodies that have waited longer than `keep` since they arrived.
  void sweep();
  std::size_t size() const;

private:
  struct Kept {
    std::uint64_t id;
    std::uint64_t ticket;
    std::shared_ptr<HttpCancel> stop;
    std::optional<Result<Bytes>> body;                // set once arrived
    std::chrono::steady_clock::time_point arrived_at; // valid once arrived
    BodyReply reader;                                 // a take() waiting for the body
  };
  using List = std::list<Kept>; // oldest first

  List::iterator find(std::uint64_t id);
  // Moves the freed entries out so that their downloads are stopped and readers answered unlocked.
  void sweep_locked(List &freed);
  static void release(List &freed);

  Limits limits_;
  Clock clock_;
  mutable std::mutex mutex_;
  List kept_;
  std::uint64_t next_ticket_ = 1;
};

} // namespace tavro
