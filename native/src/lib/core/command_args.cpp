/*
 * Turns members of a call's JSON arguments into C++ values, or into a refusal that names the
 * command, the key and what was wrong. The required readers share one path: find fetches the value
 * or reports the missing key, the reader checks its type, and invalid words the refusal with the
 * help of describe. optional_text stands apart and refuses nothing. The file also decides which
 * names are plain file names, using GLib's Unicode tables to look for a visible character.
 */
#include "command_args.hpp"

#include <glib.h>

namespace tavro {
namespace {

constexpr std::string_view byte_array_expected = "expected an array of integers 0 to 255";

// How a JSON value appears in a description: its kind, and its value for the scalar kinds that are
// short. Strings are not quoted, since they may be whole documents.
std::string describe(const Json &value) {
  switch (value.type()) {
  case Json::value_t::null:
    return "null";
  case Json::value_t::boolean:
    return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
  case Json::value_t::number_integer:
  case Json::value_t::number_unsigned:
    return "integer `" + value.dump() + "`";
  case Json::value_t::number_float:
    return "floating point `" + value.dump() + "`";
  case Json::value_t::string:
    return "a string";
  case Json::value_t::array:
    return "an array";
  case Json::value_t::object:
    return "an object";
  default:
    return "a value of another kind";
  }
}

// Characters that draw nothing on their own: spaces, controls, format marks (direction overrides,
// zero-width joiners), combining marks and the blank fillers some scripts have.
bool draws_nothing(gunichar c) {
  // The code points listed by number count as letters or symbols in Unicode, so the GLib tests
  // alone would take them for visible.
  return !g_unichar_isgraph(c) || g_unichar_isspace(c) || g_unichar_ismark(c) || c == 0x115F || c == 0x1160 ||
         c == 0x2800 || c == 0x3164 || c == 0xFFA0;
}

// Whether some character of the name can be seen. Bytes that are not UTF-8 count as seen: they are
// something, and the other checks decide about them.
bool has_visible_character(std::string_view name) {
  const char *at = name.data();
  const char *const end = name.data() + name.size();
  while (at < end) {
    const gunichar c = g_utf8_get_char_validated(at, end - at);
    // GLib answers -1 for an invalid sequence and -2 for one cut off at the end. Both must be
    // caught before g_utf8_next_char, which trusts the lead byte for the length of its step.
    if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2))
      return true;
    if (!draws_nothing(c))
      return true;
    at = g_utf8_next_char(at);
  }
  return false;
}

} // namespace

std::string command_not_found_text(std::string_view name) {
  return "Command " + std::string(name) + " not found";
}

std::string missing_key_text(std::string_view command, std::string_view key) {
  return "command " + std::string(command) + " missing required key " + std::string(key);
}

std::string invalid_args_text(std::string_view command, std::string_view key, std::string_view description) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) +
         "`: " + std::string(description);
}

bool is_plain_file_name(std::string_view name) {
  // The length 3 is given because the set itself contains a NUL, at which a plain C string would
  // end. The visibility check comes last, so it never meets an empty name or a NUL.
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos &&
         has_visible_character(name);
}

// The pointer leads into the page's arguments, not to a copy, so it is good only while that JSON
// object lives unchanged.
Result<const Json *> CommandArgs::find(std::string_view key) const {
  if (args_.is_object()) {
    if (const auto found = args_.find(key); found != args_.end())
      return &*found;
  }
  return fail(missing_key_text(command_, key));
}

Failure CommandArgs::invalid(std::string_view key, std::string_view description) const {
  return fail(invalid_args_text(command_, key, description));
}

Result<std::string> CommandArgs::text(std::string_view key) const {
  auto found = find(key);
  if (!found)
    return Failure{found.error()};
  const Json &value = *found.value();
  if (!value.is_string())
    return invalid(key, "invalid type: " + describe(value) + ", expected a string");
  return value.get<std::string>();
}

// A value of the wrong type is passed over like an absent key, where text would refuse the call.
std::optional<std::string> CommandArgs::optional_text(std::string_view key) const {
  if (!args_.is_object())
    return std::nullopt;
  const auto found = args_.find(std::string(key));
  if (found == args_.end() || !found->is_string())
    return std::nullopt;
  return found->get<std::string>();
}

Result<Bytes> CommandArgs::bytes(std::string_view key) const {
  auto found = find(key);
  if (!found)
    return Failure{found.error()};
  const Json &value = *found.value();

  if (value.is_object()) {
    const auto reference = value.find(blob_reference_key);
    if (reference == value.end())
      return invalid(key, "invalid type: an object, " + std::string(byte_array_expected));
    // The id's type is checked before the host is asked, so a malformed reference uses up no
    // stored bytes.
    if (!reference->is_string())
      return invalid(key, "invalid type: " + describe(*reference) + " as binary body id, expected a string");
    const std::string id = reference->get<std::string>();
    // A host without take_blob gives the same refusal as an id that is unknown or already used.
    std::optional<Bytes> taken = host_.take_blob ? host_.take_blob(id) : std::nullopt;
    if (!taken)
      return invalid(key, "invalid value: no binary body is waiting under the id given");
    return std::move(*taken);
  }

  if (!value.is_array())
    return invalid(key, "invalid type: " + describe(value) + ", " + std::string(byte_array_expected));
  Bytes bytes;
  bytes.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    const Json &element = value[i];
    // Parsed JSON keeps non-negative integers unsigned, but values built in code may be signed.
    const bool in_range = (element.is_number_unsigned() && element.get<std::uint64_t>() <= 255) ||
                          (element.is_number_integer() && !element.is_number_unsigned() &&
                           element.get<std::int64_t>() >= 0 && element.get<std::int64_t>() <= 255);
    // The wording tells a wrong number from a wrong kind: 256 or -1 gives "invalid value:
    // integer", while 1.5 gives "invalid type: floating point". One bad element refuses the whole
    // array, and its index counts from 0.
    if (!in_range) {
      const char *fault = element.is_number_integer() ? "invalid value: " : "invalid type: ";
      return invalid(key, fault + describe(element) + " at index " + std::to_string(i) + ", " +
                              std::string(byte_array_expected));
    }
    // The range check above makes this narrowing lossless, for signed elements too, since negative
    // ones were refused.
    bytes.push_back(static_cast<std::uint8_t>(element.get<std::uint64_t>()));
  }
  return bytes;
}

Result<std::map<std::string, std::string>> CommandArgs::text_map(std::string_view key) const {
  auto found = find(key);
  if (!found)
    return Failure{found.error()};
  const Json &value = *found.value();
  if (!value.is_object())
    return invalid(key, "invalid type: " + describe(value) + ", expected an object of strings");
  std::map<std::string, std::string> map;
  for (const auto &[member, member_value] : value.items()) {
    // One member that is not a string refuses the whole object, so the caller never works with
    // part of a map.
    if (!member_value.is_string())
      return invalid(key, "invalid type: " + describe(member_value) + " under \"" + member +
                              "\", expected a string");
    map.emplace(member, member_value.get<std::string>());
  }
  return map;
}

} // namespace tavro
