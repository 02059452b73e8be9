#include "http_cancel.hpp"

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
  if (owner_)
    owner_->finish(id_);
}

Result<RequestsInFlight::Entry> RequestsInFlight::start(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  auto cancel = std::make_shared<HttpCancel>();
  if (!running_.emplace(id, cancel).second)
    return fail("A request with the id " + std::to_string(id) + " is already in flight");
  return Entry(this, id, std::move(cancel));
}

bool RequestsInFlight::cancel(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  const auto found = running_.find(id);
  if (found == running_.end())
    return false;
  found->second->cancel();
  return true;
}

std::size_t RequestsInFlight::size() const {
  std::lock_guard lock(mutex_);
  return running_.size();
}

void RequestsInFlight::finish(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  running_.erase(id);
}

} // namespace tavro
