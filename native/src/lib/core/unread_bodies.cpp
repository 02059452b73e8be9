/*
 * Keeps a list of entries, each passing from expected to arrived to taken, with one mutex over the
 * list and the ticket counter. A body and its reader may come in either order: whichever is first
 * waits in the entry, and the second completes the hand-over. Replies and cancels run after the
 * lock is let go, because the mutex is not recursive and a callback that came back into this
 * object would deadlock.
 */
#include "unread_bodies.hpp"

#include <algorithm>

namespace tavro {

UnreadBodies::UnreadBodies(Limits limits, Clock clock) : limits_(limits), clock_(std::move(clock)) {}

// Readers still waiting are answered here too. No lock is taken, so no other thread may be using
// the object by now.
UnreadBodies::~UnreadBodies() {
  release(kept_);
}

std::uint64_t UnreadBodies::expect(std::uint64_t id, std::shared_ptr<HttpCancel> stop) {
  List freed;
  std::uint64_t ticket = 0;
  {
    std::lock_guard lock(mutex_);
    sweep_locked(freed);
    if (const auto earlier = find(id); earlier != kept_.end())
      freed.splice(freed.end(), kept_, earlier);
    // Over the count, the oldest body that no reader waits for gives way.
    while (kept_.size() >= limits_.most) {
      const auto oldest =
          std::find_if(kept_.begin(), kept_.end(), [](const Kept &kept) { return !kept.reader; });
      // When every entry has a reader, none is removed and the list grows past the limit.
      if (oldest == kept_.end())
        break;
      freed.splice(freed.end(), kept_, oldest);
    }
    ticket = next_ticket_++;
    kept_.push_back(Kept{
        .id = id, .ticket = ticket, .stop = std::move(stop), .body = {}, .arrived_at = {}, .reader = {}});
  }
  release(freed);
  return ticket;
}

void UnreadBodies::arrive(std::uint64_t id, std::uint64_t ticket, Result<Bytes> body) {
  BodyReply reader;
  {
    std::lock_guard lock(mutex_);
    const auto kept = find(id);
    // The ticket matters when an id is used again: the replaced download may still end, and its
    // old ticket keeps its result away from the newer body.
    if (kept == kept_.end() || kept->ticket != ticket)
      return;
    if (kept->reader) {
      reader = std::move(kept->reader);
      kept_.erase(kept);
    } else {
      // A failed download is stored in the same way, so a later take() succeeds and passes the
      // failure to its reply.
      kept->body.emplace(std::move(body));
      kept->arrived_at = clock_();
      return;
    }
  }
  reader(std::move(body));
}

Result<void> UnreadBodies::take(std::uint64_t id, BodyReply reply) {
  List freed;
  std::optional<Result<Bytes>> body;
  bool missing = false;
  {
    std::lock_guard lock(mutex_);
    // Sweeping first means that an overdue body cannot be taken, even if nothing else has swept
    // since it expired.
    sweep_locked(freed);
    const auto kept = find(id);
    // A body has one reader: a second take() while the first waits fails and leaves the first in
    // place.
    if (kept == kept_.end() || kept->reader) {
      missing = true;
    } else if (kept->body) {
      body = std::move(kept->body);
      kept_.erase(kept);
    } else {
      kept->reader = std::move(reply);
    }
  }
  release(freed);
  if (missing)
    return fail("No response body is waiting under the id " + std::to_string(id) +
                " (it was read, cancelled or freed unread)");
  if (body)
    reply(std::move(*body));
  return {};
}

bool UnreadBodies::drop(std::uint64_t id) {
  List freed;
  {
    std::lock_guard lock(mutex_);
    const auto kept = find(id);
    if (kept == kept_.end())
      return false;
    freed.splice(freed.end(), kept_, kept);
  }
  release(freed);
  return true;
}

void UnreadBodies::sweep() {
  List freed;
  {
    std::lock_guard lock(mutex_);
    sweep_locked(freed);
  }
  release(freed);
}

std::size_t UnreadBodies::size() const {
  std::lock_guard lock(mutex_);
  return kept_.size();
}

UnreadBodies::List::iterator UnreadBodies::find(std::uint64_t id) {
  return std::find_if(kept_.begin(), kept_.end(), [id](const Kept &kept) { return kept.id == id; });
}

void UnreadBodies::sweep_locked(List &freed) {
  const auto now = clock_();
  for (auto kept = kept_.begin(); kept != kept_.end();) {
    // The next position is taken before the splice, which moves this node into the other list,
    // where stepping on from it would leave kept_.
    const auto next = std::next(kept);
    // Age counts from arrival, so a body still downloading does not expire here.
    if (kept->body && !kept->reader && now - kept->arrived_at >= limits_.keep)
      freed.splice(freed.end(), kept_, kept);
    kept = next;
  }
}

void UnreadBodies::release(List &freed) {
  for (Kept &kept : freed) {
    if (kept.stop)
      kept.stop->cancel();
    if (kept.reader)
      kept.reader(fail(http_cancelled_text));
  }
  freed.clear();
}

} // namespace tavro
