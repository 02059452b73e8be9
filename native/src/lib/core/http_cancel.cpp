/*
 * Tracks each request id through three states under one mutex: cancelled early, running and
 * finished. Starting a request claims any early cancel, and destroying its Entry moves the id from
 * running to finished.
 */
#include "http_cancel.hpp"

#include <algorithm>
#include <gio/gio.h>

namespace tavro {

const char *const http_cancelled_text = "The request was cancelled";

HttpCancel::HttpCancel() : cancellable_(g_cancellable_new()) {}

HttpCancel::~HttpCancel() {
  g_object_unref(cancellable_);
}

void HttpCancel::cancel() {
  g_cancellable_cancel(cancellable_);
}

bool HttpCancel::cancelled() const {
  return g_cancellable_is_cancelled(cancellable_);
}

RequestsInFlight::Entry::~Entry() {
  // A moved-from Entry has no owner, so only the Entry that ends up holding the id finishes it.
  if (owner_)
    owner_->finish(id_);
}

Result<RequestsInFlight::Entry> RequestsInFlight::start(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  const auto now = clock_();
  // Expired cancels go first, or an old one would stop a new request that reuses its id.
  forget_old(cancelled_early_, now);
  auto cancel = std::make_shared<HttpCancel>();
  if (!running_.emplace(id, cancel).second)
    return fail("A request with the id " + std::to_string(id) + " is already in flight");
  std::erase_if(finished_, [id](const Remembered &entry) { return entry.id == id; });
  const auto early = std::find_if(cancelled_early_.begin(), cancelled_early_.end(),
                                  [id](const Remembered &entry) { return entry.id == id; });
  if (early != cancelled_early_.end()) {
    cancelled_early_.erase(early);
    cancel->cancel();
  }
  return Entry(this, id, std::move(cancel));
}

bool RequestsInFlight::cancel(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  const auto found = running_.find(id);
  if (found != running_.end()) {
    // Handlers connected to the cancellable run here with mutex_ held, so they must not call back
    // into this object.
    found->second->cancel();
    return true;
  }
  const auto now = clock_();
  forget_old(finished_, now);
  forget_old(cancelled_early_, now);
  // A repeated cancel adds nothing, so the time still counts from the first one.
  if (!holds(finished_, id) && !holds(cancelled_early_, id)) {
    if (cancelled_early_.size() == most_remembered)
      cancelled_early_.pop_front();
    cancelled_early_.push_back({id, now});
  }
  return false;
}

std::size_t RequestsInFlight::size() const {
  std::lock_guard lock(mutex_);
  return running_.size();
}

std::size_t RequestsInFlight::waiting_cancels() const {
  std::lock_guard lock(mutex_);
  const auto now = clock_();
  // Being const, this skips expired entries instead of removing them.
  return static_cast<std::size_t>(
      std::count_if(cancelled_early_.begin(), cancelled_early_.end(),
                    [now](const Remembered &entry) { return now - entry.at < remembered_for; }));
}

void RequestsInFlight::finish(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  // Both lists change under one lock, so a cancel never finds the id in neither and mistakes it
  // for an early one.
  running_.erase(id);
  const auto now = clock_();
  forget_old(finished_, now);
  if (finished_.size() == most_remembered)
    finished_.pop_front();
  finished_.push_back({id, now});
}

void RequestsInFlight::forget_old(std::deque<Remembered> &list, std::chrono::steady_clock::time_point now) {
  // Stopping at the first recent entry relies on oldest-first order. An entry made at 10 s is kept
  // at 69 s and dropped at 70 s.
  while (!list.empty() && now - list.front().at >= remembered_for)
    list.pop_front();
}

bool RequestsInFlight::holds(const std::deque<Remembered> &list, std::uint64_t id) {
  return std::any_of(list.begin(), list.end(), [id](const Remembered &entry) { return entry.id == id; });
}

} // namespace tavro
