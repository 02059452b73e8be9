/*
 * Parses an accelerator in one pass and writes it out in a fixed form. The text is split at plus
 * signs, and each part is trimmed, lower-cased and tried first as a modifier, then as a key.
 * Modifiers are only marked as held while the parts are read, so the order they were written in is
 * lost and the result lists them in the order of the Modifier enum. For example, "Shift+Ctrl+O"
 * becomes "<Control><Shift>o". The first part that does not fit ends the work with a text that
 * quotes the accelerator.
 */
#include "menu_accelerator.hpp"

#include <array>
#include <cctype>
#include <utility>
#include <vector>

namespace tavro {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  // The cast to unsigned char matters: std::tolower is undefined for negative values, which bytes
  // outside ASCII can be where char is signed.
  for (char &c : out)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The values index both modifier_text and the held flags, and their order is the order of
// modifiers in the result. modifier_count has to stay last, since it sizes both arrays.
enum Modifier { control, shift, alt, super, modifier_count };

constexpr std::array<std::string_view, modifier_count> modifier_text = {"<Control>", "<Shift>", "<Alt>",
                                                                        "<Super>"};

// Modifier names in the spellings desktop menu APIs accept. On this desktop the "command" key of
// another platform is Control, as in every GTK program's shortcuts.
int modifier_of(const std::string &name) {
  static const std::pair<std::string_view, Modifier> names[] = {
      {"ctrl", control}, {"control", control}, {"cmdorctrl", control}, {"commandorcontrol", control},
      {"cmd", control},  {"command", control}, {"shift", shift},       {"alt", alt},
      {"option", alt},   {"super", super},     {"meta", super},        {"win", super},
  };
  for (const auto &[spelling, modifier] : names)
    if (name == spelling)
      return modifier;
  // Zero cannot mean "no modifier", because it is the value of control.
  return -1;
}

// Key names, lower-cased, and the toolkit's key names for them.
std::string key_name(const std::string &written, const std::string &name) {
  static const std::pair<std::string_view, std::string_view> named[] = {
      {"enter", "Return"},
      {"return", "Return"},
      {"esc", "Escape"},
      {"escape", "Escape"},
      {"space", "space"},
      {"tab", "Tab"},
      {"backspace", "BackSpace"},
      {"delete", "Delete"},
      {"del", "Delete"},
      {"insert", "Insert"},
      {"home", "Home"},
      {"end", "End"},
      {"pageup", "Page_Up"},
      {"pagedown", "Page_Down"},
      {"up", "Up"},
      {"down", "Down"},
      {"left", "Left"},
      {"right", "Right"},
      {"arrowup", "Up"},
      {"arrowdown", "Down"},
      {"arrowleft", "Left"},
      {"arrowright", "Right"},
      {"plus", "plus"},
      {"minus", "minus"},
      {"comma", "comma"},
      {"period", "period"},
      {"slash", "slash"},
      {"backslash", "backslash"},
      {"semicolon", "semicolon"},
      {"quote", "apostrophe"},
      {"backquote", "grave"},
      {"equal", "equal"},
      {"bracketleft", "bracketleft"},
      {"bracketright", "bracketright"},
  };
  for (const auto &[spelling, toolkit] : named)
    if (name == spelling)
      return std::string(toolkit);
  // Single characters are looked up as written. Letters are lowered, so "O" and "o" name the same
  // key and a capital does not imply Shift.
  if (written.size() == 1) {
    const unsigned char c = static_cast<unsigned char>(written[0]);
    if (std::isalnum(c))
      return std::string(1, static_cast<char>(std::tolower(c)));
    static const std::pair<char, std::string_view> punctuation[] = {
        {',', "comma"},       {'.', "period"},      {'/', "slash"},        {';', "semicolon"},
        {'\'', "apostrophe"}, {'[', "bracketleft"}, {']', "bracketright"}, {'\\', "backslash"},
        {'`', "grave"},       {'-', "minus"},       {'=', "equal"},        {'*', "asterisk"},
        {'+', "plus"},
    };
    for (const auto &[character, toolkit] : punctuation)
      if (written[0] == character)
        return std::string(toolkit);
  }
  // Function keys F1 to F24.
  if (name.size() >= 2 && name.size() <= 3 && name[0] == 'f') {
    // The length check leaves at most two digits, so the number stays small: "f12" gives 1, then 1
    // * 10 + 2 = 12. A lone "f" was already taken as a letter above.
    int number = 0;
    for (std::size_t i = 1; i < name.size(); ++i) {
      if (!std::isdigit(static_cast<unsigned char>(name[i])))
        return {};
      number = number * 10 + (name[i] - '0');
    }
    // A leading zero is refused, so "F5" passes while "F05" and "F25" do not.
    if (number >= 1 && number <= 24 && name[1] != '0')
      return "F" + std::to_string(number);
  }
  return {};
}

// Splits at "+", keeping a "+" that is itself the key ("Ctrl++", "+").
std::vector<std::string> parts_of(std::string_view text) {
  std::vector<std::string> parts;
  std::string current;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A plus separates only when something stands before it. "Ctrl++" pushes "Ctrl" at the first
    // plus, and the second one, finding nothing collected, becomes the key.
    if (text[i] == '+' && !current.empty()) {
      parts.push_back(current);
      current.clear();
    } else {
      current.push_back(text[i]);
    }
  }
  // Pushed even when empty, so that "Ctrl+" yields "Ctrl" and an empty part, which the caller
  // refuses.
  parts.push_back(current);
  return parts;
}

std::string trimmed(std::string_view text) {
  std::size_t begin = 0, end = text.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(text[begin])))
    ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1])))
    --end;
  return std::string(text.substr(begin, end - begin));
}

} // namespace

Result<std::string> toolkit_accelerator(std::string_view accelerator) {
  const std::string quoted = "The accelerator \"" + std::string(accelerator) + "\"";
  // Blank text is caught before splitting, because it would otherwise be reported as having an
  // empty part.
  if (trimmed(accelerator).empty())
    return fail("The accelerator is empty: give keys such as \"CmdOrCtrl+O\"");
  std::array<bool, modifier_count> held{};
  std::string key;
  for (const std::string &raw : parts_of(accelerator)) {
    const std::string part = trimmed(raw);
    if (part.empty())
      return fail(quoted + " has an empty part");
    const std::string name = lower(part);
    // Modifiers are tried first; only a part that is none of them counts towards the single key.
    if (const int modifier = modifier_of(name); modifier >= 0) {
      if (held[modifier])
        return fail(quoted + " names the modifier " + part + " twice");
      held[modifier] = true;
      continue;
    }
    const std::string toolkit = key_name(part, name);
    if (toolkit.empty())
      return fail(quoted + " names a key this desktop does not know: " + part);
    if (!key.empty())
      return fail(quoted + " names more than one key");
    key = toolkit;
  }
  if (key.empty())
    return fail(quoted + " names no key, only modifiers");
  std::string out;
  for (int modifier = 0; modifier < modifier_count; ++modifier)
    if (held[modifier])
      out += modifier_text[modifier];
  return out + key;
}

} // namespace tavro
