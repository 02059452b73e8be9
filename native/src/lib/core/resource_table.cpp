/*
 * Keeps shared objects under numbers that count up from 1, with one mutex around each access to
 * the map. find takes a shared pointer through lookup, so an object in use outlives a close from
 * another thread.
 */
#include "resource_table.hpp"

namespace tavro {

ResourceId ResourceTable::add(std::shared_ptr<Resource> resource) {
  std::lock_guard lock(mutex_);
  const ResourceId rid = next_++;
  resources_.emplace(rid, std::move(resource));
  return rid;
}

bool ResourceTable::close(ResourceId rid) {
  std::shared_ptr<Resource> released; // destroyed outside the lock
  std::lock_guard lock(mutex_);
  const auto found = resources_.find(rid);
  if (found == resources_.end())
    return false;
  released = std::move(found->second);
  resources_.erase(found);
  return true;
}

void ResourceTable::clear() {
  // Declared before the lock and so destroyed after it: a resource's destructor may then use the
  // table without deadlock.
  std::map<ResourceId, std::shared_ptr<Resource>> released;
  std::lock_guard lock(mutex_);
  released.swap(resources_);
}

std::size_t ResourceTable::size() const {
  std::lock_guard lock(mutex_);
  return resources_.size();
}

std::string ResourceTable::no_such_resource_text(ResourceId rid) {
  return "There is no resource " + std::to_string(rid) + ": it was closed or never made";
}

std::shared_ptr<Resource> ResourceTable::lookup(ResourceId rid) const {
  std::lock_guard lock(mutex_);
  const auto found = resources_.find(rid);
  return found == resources_.end() ? nullptr : found->second;
}

} // namespace tavro
