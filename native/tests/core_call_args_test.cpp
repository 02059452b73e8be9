// How the arguments of a core call are read: each kind of value, its absence, and the refusal that
// names the argument and the call.
#include "lib/core/event_names.hpp"
#include "lib/core/resource_table.hpp"
#include "lib/core/rgba_image.hpp"
#include "lib/core/service_requests.hpp"

#include <gtest/gtest.h>

namespace {

using tavro::Json;
using tavro::ServiceOptions;

// Turns a value or a refusal into one text, so that both kinds of outcome fit the same expected
// column. The "refused: " prefix keeps an error from passing for a text value.
template <class T> std::string shown(const tavro::Result<T> &result) {
  if (!result.ok())
    return "refused: " + result.error();
  // The branches must be if constexpr: only the one for T is compiled, and the loop over a list
  // would not compile for a number. Each item gets its own brackets, so "a" and "b" show as
  // "[a][b]" and an empty list as "".
  if constexpr (std::is_same_v<T, std::vector<std::string>>) {
    std::string joined;
    for (const auto &text : result.value())
      joined += "[" + text + "]";
    return joined;
  } else if constexpr (std::is_same_v<T, std::string>) {
    return result.value();
  } else {
    // The JSON form keeps the number's type visible: a floating-point -3 shows as "-3.0", a whole
    // 7 as "7".
    return Json(result.value()).dump();
  }
}

// The reading is both the option's name and the key by which read() picks the accessor; expected
// is in the form that shown() produces.
struct ArgCase {
  const char *reading;
  Json args;
  const char *expected;
};

// A reading added to the table needs a branch here too, otherwise it gives "unknown reading" and
// its case fails.
std::string read(const ArgCase &c) {
  const ServiceOptions options("window.monitor_from_point", c.args);
  const std::string reading = c.reading;
  if (reading == "label")
    return shown(options.text("label", "main"));
  if (reading == "x")
    return shown(options.required_number("x"));
  // The second argument is the largest count accepted, and the refusal quotes it: 4294967295 here,
  // 16384 for width.
  if (reading == "rid")
    return shown(options.required_count("rid", UINT32_MAX));
  if (reading == "width")
    return shown(options.required_count("width", 16384));
  if (reading == "paths")
    return shown(options.text_list("paths"));
  if (reading == "event")
    return shown(options.required_text("event"));
  return "unknown reading";
}

TEST(CoreCallArgs, ReadEachKindOrNameWhatIsWrong) {
  // Absence means something different for each kind: a label that is missing or null takes the
  // default "main", missing paths give an empty list, and a missing number is refused with the
  // same words as one of the wrong type. The width 16385 is one past its limit.
  const ArgCase cases[] = {
      {"label", Json::object(), "main"},
      {"label", {{"label", nullptr}}, "main"},
      {"label", {{"label", "other"}}, "other"},
      {"label", {{"label", 3}}, "refused: The option label of window.monitor_from_point must be text"},
      {"x", {{"x", 12.5}}, "12.5"},
      {"x", {{"x", -3}}, "-3.0"},
      {"x", {{"x", "12"}}, "refused: The option x of window.monitor_from_point must be a number"},
      {"x", Json::object(), "refused: The option x of window.monitor_from_point must be a number"},
      {"rid", {{"rid", 7}}, "7"},
      {"rid",
       {{"rid", -1}},
       "refused: The option rid of window.monitor_from_point must be a whole number from 0 to 4294967295"},
      {"rid",
       {{"rid", 1.5}},
       "refused: The option rid of window.monitor_from_point must be a whole number from 0 to 4294967295"},
      {"width",
       {{"width", 16385}},
       "refused: The option width of window.monitor_from_point must be a whole number from 0 to 16384"},
      {"paths", {{"paths", {"a", "b"}}}, "[a][b]"},
      {"paths", Json::object(), ""},
      {"paths",
       {{"paths", {"a", 2}}},
       "refused: The option paths of window.monitor_from_point must be a list of texts"},
      {"paths",
       {{"paths", "a"}},
       "refused: The option paths of window.monitor_from_point must be a list of texts"},
      {"event", {{"event", "tavro://drag-drop"}}, "tavro://drag-drop"},
      {"event",
       {{"event", Json::array()}},
       "refused: The option event of window.monitor_from_point must be text"},
      // Not an object at all: no options, so each takes its default or is missing.
      {"label", Json::array({1, 2}), "main"},
  };
  for (const ArgCase &c : cases)
    EXPECT_EQ(read(c), c.expected) << c.reading << " " << c.args.dump();
}

TEST(CoreResources, AreHeldByNumberUntilClosedAndTellTheirKind) {
  tavro::ResourceTable table;
  // Four bytes for each of 2 × 3 pixels, 24 in all, which is what the size check asks for.
  auto image = tavro::make_rgba_image(tavro::Bytes(2 * 3 * 4, 0x7f), 2, 3);
  ASSERT_TRUE(image.ok());
  const tavro::ResourceId rid = table.add(image.value());
  auto found = table.find<tavro::RgbaImage>(rid, "an image");
  ASSERT_TRUE(found.ok());
  EXPECT_EQ(found.value()->width, 2u);
  EXPECT_EQ(found.value()->height, 3u);

  // A second kind of resource, to look up under the wrong type. The text from kind() appears in
  // the refusal next to the description passed to find.
  struct Menu : tavro::Resource {
    std::string_view kind() const override { return "a menu"; }
  };
  const tavro::ResourceId menu = table.add(std::make_shared<Menu>());
  EXPECT_EQ(table.find<tavro::RgbaImage>(menu, "an image").error(),
            "The resource " + std::to_string(menu) + " is a menu, not an image");

  // Closing reports whether there was something to close, so a repeat is answered with false; the
  // number then finds nothing.
  EXPECT_TRUE(table.close(rid));
  EXPECT_FALSE(table.close(rid));
  EXPECT_EQ(table.find<tavro::RgbaImage>(rid, "an image").error(),
            "There is no resource " + std::to_string(rid) + ": it was closed or never made");
  // The menu is still open at this point, so clear has an entry to drop.
  table.clear();
  EXPECT_EQ(table.size(), 0u);
  EXPECT_NE(table.add(std::make_shared<Menu>()), menu) << "a number is never given twice";
}

TEST(CoreImages, FitTheirSizeAndTheCap) {
  // Each refused case breaks one rule only. Three bytes are one short for a single pixel, while 0
  // bytes for 0 × 1 and 4 * 16385 bytes for 16385 × 1 match their sizes exactly, so only the
  // limits on width and height can refuse them.
  const std::tuple<std::size_t, std::uint64_t, std::uint64_t, const char *> cases[] = {
      {4, 1, 1, ""},
      {3, 1, 1, "The RGBA bytes do not fit the size: 1 × 1 pixels take 4 bytes, not 3"},
      {0, 0, 1, "An image must be from 1 to 16384 pixels wide and high"},
      {4 * 16385, 16385, 1, "An image must be from 1 to 16384 pixels wide and high"},
  };
  for (const auto &[size, width, height, refusal] : cases) {
    auto image = tavro::make_rgba_image(tavro::Bytes(size), width, height);
    EXPECT_EQ(image.ok() ? std::string() : image.error(), refusal) << width << "x" << height;
  }
}

} // namespace

namespace {

// The flag picks the check: the host's own names pass as event names but are refused when the page
// sends them. The empty name goes through the page's check and is still refused for its form, so
// that check covers the spelling too. "ns:topic/sub_1-2" holds each of the four permitted marks.
TEST(CoreEventNames, AreCheckedAndTheHostsOwnAreNotSentByThePage) {
  const std::tuple<const char *, bool, const char *> cases[] = {
      // name, emitted by the page, refusal
      {"probe", true, ""},
      {"tavro://drag-drop", false, ""},
      {"oauth-code", false, ""},
      {"ns:topic/sub_1-2", true, ""},
      {"tavro://drag-drop", true, "The event tavro://drag-drop is the host's own: the page cannot send it"},
      {"tavro://open-file", true, "The event tavro://open-file is the host's own: the page cannot send it"},
      {"oauth-code", true, "The event oauth-code is the host's own: the page cannot send it"},
      {"menu-item-click", true, "The event menu-item-click is the host's own: the page cannot send it"},
      {"tray-icon-click", true, "The event tray-icon-click is the host's own: the page cannot send it"},
      {"two words", false,
       "An event name is made of letters, digits, \"-\", \"/\", \":\" and \"_\": \"two words\" is not"},
      {"", true, "An event name is made of letters, digits, \"-\", \"/\", \":\" and \"_\": \"\" is not"},
  };
  for (const auto &[name, emitted, refusal] : cases) {
    const auto checked = emitted ? tavro::check_page_may_emit(name) : tavro::check_event_name(name);
    EXPECT_EQ(checked.ok() ? std::string() : checked.error(), refusal) << name;
  }
}

} // namespace
