// Names of a test's own for the process's name lookups: while a TestNames lives, GLib's default
// resolver (the one every connection and the host's own checks ask) answers the names it lists with
// the addresses it gives, and asks the resolver it replaced for every other name. A test that needs
// "a name that resolves to this machine" then has one on every machine, whatever its hosts file says.
#pragma once

#include <gio/gio.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace tavro::testing {

namespace resolver_detail {

// State shared by all lookups in the process. The mutex guards both names and fallback, since
// lookups may run on GLib's worker threads while a test changes them.
struct Table {
  std::mutex mutex;
  std::map<std::string, std::vector<std::string>> names;
  // Borrowed: the reference belongs to the TestNames that set it.
  GResolver *fallback = nullptr;
};

// A static local in an inline function is one object for the whole program, even when several
// sources include this header.
inline Table &table() {
  static Table instance;
  return instance;
}

// GObject needs the parent structure first. Nothing is added, because the resolver keeps its state
// in table().
struct TestResolver {
  GResolver parent;
};
struct TestResolverClass {
  GResolverClass parent_class;
};

inline GList *lookup(GResolver *, const char *name, GResolverNameLookupFlags flags, GCancellable *cancellable,
                     GError **error) {
  Table &names = table();
  // The addresses are copied under the lock and used after it is released, so a slow fallback
  // lookup does not hold up other threads.
  std::vector<std::string> listed;
  GResolver *fallback = nullptr;
  {
    std::lock_guard lock(names.mutex);
    // A listed name is not passed on, even if its address list is empty; it then fails as not
    // found.
    if (const auto found = names.names.find(name); found != names.names.end())
      listed = found->second;
    else
      fallback = names.fallback;
  }
  if (fallback)
    return g_resolver_lookup_by_name_with_flags(fallback, name, flags, cancellable, error);
  GList *addresses = nullptr;
  for (const std::string &text : listed) {
    GInetAddress *address = g_inet_address_new_from_string(text.c_str());
    const GSocketFamily family = g_inet_address_get_family(address);
    if (((flags & G_RESOLVER_NAME_LOOKUP_FLAGS_IPV4_ONLY) && family != G_SOCKET_FAMILY_IPV4) ||
        ((flags & G_RESOLVER_NAME_LOOKUP_FLAGS_IPV6_ONLY) && family != G_SOCKET_FAMILY_IPV6)) {
      g_object_unref(address);
      continue;
    }
    // The list takes over the reference, and the caller frees both with g_resolver_free_addresses.
    addresses = g_list_append(addresses, address);
  }
  if (!addresses)
    g_set_error(error, G_RESOLVER_ERROR, G_RESOLVER_ERROR_NOT_FOUND, "No address of that kind for %s", name);
  return addresses;
}

inline GList *lookup_by_name(GResolver *resolver, const char *name, GCancellable *cancellable,
                             GError **error) {
  return lookup(resolver, name, G_RESOLVER_NAME_LOOKUP_FLAGS_DEFAULT, cancellable, error);
}

struct AsyncLookup {
  // A copy, since the caller's string may be gone by the time the thread reads it.
  std::string name;
  GResolverNameLookupFlags flags;
};

// Runs the blocking lookup on a worker thread; GTask then delivers the callback in the main
// context where the call began.
inline void lookup_in_thread(GTask *task, gpointer resolver, gpointer data, GCancellable *cancellable) {
  const auto *asked = static_cast<AsyncLookup *>(data);
  GError *error = nullptr;
  GList *addresses = lookup(G_RESOLVER(resolver), asked->name.c_str(), asked->flags, cancellable, &error);
  if (error)
    g_task_return_error(task, error);
  else
    g_task_return_pointer(task, addresses, reinterpret_cast<GDestroyNotify>(g_resolver_free_addresses));
}

inline void lookup_async(GResolver *resolver, const char *name, GResolverNameLookupFlags flags,
                         GCancellable *cancellable, GAsyncReadyCallback callback, gpointer data) {
  GTask *task = g_task_new(resolver, cancellable, callback, data);
  g_task_set_task_data(task, new AsyncLookup{name, flags},
                       [](gpointer asked) { delete static_cast<AsyncLookup *>(asked); });
  g_task_run_in_thread(task, lookup_in_thread);
  // The running task holds its own reference, so this one can be dropped at once.
  g_object_unref(task);
}

inline void lookup_by_name_async(GResolver *resolver, const char *name, GCancellable *cancellable,
                                 GAsyncReadyCallback callback, gpointer data) {
  lookup_async(resolver, name, G_RESOLVER_NAME_LOOKUP_FLAGS_DEFAULT, cancellable, callback, data);
}

inline GList *lookup_finish(GResolver *, GAsyncResult *result, GError **error) {
  return static_cast<GList *>(g_task_propagate_pointer(G_TASK(result), error));
}

inline GType test_resolver_type() {
  // A type name can be registered only once in a process, and the static makes sure of that even
  // with several threads.
  static const GType type = g_type_register_static_simple(
      G_TYPE_RESOLVER, "TavroTestResolver", sizeof(TestResolverClass),
      [](gpointer klass, gpointer) {
        auto *resolver_class = static_cast<GResolverClass *>(klass);
        // Both families are filled in, with and without flags, so a lookup finds the table
        // whichever GLib function it came through.
        resolver_class->lookup_by_name = lookup_by_name;
        resolver_class->lookup_by_name_async = lookup_by_name_async;
        resolver_class->lookup_by_name_finish = lookup_finish;
        resolver_class->lookup_by_name_with_flags = lookup;
        resolver_class->lookup_by_name_with_flags_async = lookup_async;
        resolver_class->lookup_by_name_with_flags_finish = lookup_finish;
      },
      sizeof(TestResolver), nullptr, GTypeFlags(0));
  return type;
}

} // namespace resolver_detail

// Each name with the addresses it resolves to, as address literals.
using NameTable = std::map<std::string, std::vector<std::string>>;

// Use one at a time: the table is shared, so a second one would replace the names of the first and
// clear them when it ends.
class TestNames {
public:
  explicit TestNames(NameTable names) {
    auto &table = resolver_detail::table();
    // This returns a reference of our own, which keeps the old resolver alive until the destructor
    // puts it back.
    previous_ = g_resolver_get_default();
    {
      std::lock_guard lock(table.mutex);
      // The table is filled before the new resolver becomes the default, so no lookup meets it
      // without names or fallback.
      table.names = std::move(names);
      table.fallback = previous_;
    }
    GResolver *ours = G_RESOLVER(g_object_new(resolver_detail::test_resolver_type(), nullptr));
    g_resolver_set_default(ours);
    g_object_unref(ours);
  }
  ~TestNames() {
    // The old resolver returns first, so new lookups through the default no longer reach the table
    // when it is cleared.
    g_resolver_set_default(previous_);
    auto &table = resolver_detail::table();
    std::lock_guard lock(table.mutex);
    table.names.clear();
    table.fallback = nullptr;
    g_object_unref(previous_);
  }
  // A copy would release previous_ a second time.
  TestNames(const TestNames &) = delete;
  TestNames &operator=(const TestNames &) = delete;

private:
  GResolver *previous_;
};

} // namespace tavro::testing
