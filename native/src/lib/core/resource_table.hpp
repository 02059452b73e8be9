// The page's handles on host objects (images, menus, tray icons, …): each held under a number the
// page names it by, until the page closes it or loads anew. Safe from any thread.
#pragma once

#include "result.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace tavro {

using ResourceId = std::uint32_t;

class Resource {
public:
  virtual ~Resource() = default;
  // What the page is told the resource is ("an image", "a menu"), in refusals.
  virtual std::string_view kind() const = 0;
};

class ResourceTable {
public:
  ResourceId add(std::shared_ptr<Resource> resource);

  // The resource under `rid` when it is a T; otherwise a refusal naming what was expected
  // (`wanted`, e.g. "an image").
  template <class T> Result<std::shared_ptr<T>> find(ResourceId rid, std::string_view wanted) const {
    std::shared_ptr<Resource> found = lookup(rid);
    if (!found)
      return fail(no_such_resource_text(rid));
    auto typed = std::dynamic_pointer_cast<T>(found);
    if (!typed)
      return fail("The resource " + std::to_string(rid) + " is " + std::string(found->kind()) + ", not " +
                  std::string(wanted));
    return typed;
  }

  // Releases the handle; false when there was none under `rid`.
  bool close(ResourceId rid);
  // A new page holds none of the old page's handles.
  void clear();
  std::size_t size() const;

  static std::string no_such_resource_text(ResourceId rid);

private:
  std::shared_ptr<Resource> lookup(ResourceId rid) const;

  mutable std::mutex mutex_;
  std::map<ResourceId, std::shared_ptr<Resource>> resources_;
  ResourceId next_ = 1;
};

} // namespace tavro
