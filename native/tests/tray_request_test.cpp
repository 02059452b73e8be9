/*
 * Checks how a tray operation's name and JSON arguments become either a request or a refusal text.
 * Both tests go through read_tray_request, whose result is asked with ok() before its value or its
 * error is used. The first runs a table of calls and compares each refusal word for word; the
 * second opens admitted requests to see that the arguments arrived in the right fields.
 */
#include "lib/core/tray_request.hpp"

#include <gtest/gtest.h>

namespace {

using tavro::Json;

TEST(TrayRequest, ArgumentsAreReadOrRefusedWithTheirReason) {
  struct Case {
    const char *operation;
    Json args;
    std::string refusal; // empty: admitted
  };
  // Neighbouring rows often differ in one argument, to show what is optional where. "new" is
  // admitted with no arguments at all, while "set_icon" needs its icon to be named: null is
  // admitted, but leaving it out is refused with the same text as a wrong type. A rid of 5.5 is a
  // number and still refused, because it is not whole.
  const Case cases[] = {
      {"new", Json::object(), ""},
      {"new",
       {{"id", "reader"},
        {"icon", 3},
        {"menu", 4},
        {"tooltip", "Tavro"},
        {"title", "T"},
        {"showMenuOnLeftClick", false},
        {"iconAsTemplate", true},
        {"tempDirPath", "/tmp/icons"}},
       ""},
      {"new", {{"id", ""}}, "The option id of tray.new must be a non-empty string"},
      {"new", {{"menu", "main"}}, "The option menu of tray.new must be a menu's resource id or null"},
      {"new", {{"icon", -2}}, "The option icon of tray.new must be an image's resource id or null"},
      {"new", {{"tempDirPath", "icons"}}, "The tray's temporary folder must be an absolute path"},
      {"new",
       {{"showMenuOnLeftClick", "yes"}},
       "The option showMenuOnLeftClick of tray.new must be true or false"},
      {"get_by_id", {{"id", "reader"}}, ""},
      {"get_by_id", Json::object(), "The option id of tray.get_by_id must be a non-empty string"},
      {"remove_by_id", {{"id", 7}}, "The option id of tray.remove_by_id must be a non-empty string"},
      {"set_icon", {{"rid", 5}, {"icon", nullptr}}, ""},
      {"set_icon", {{"rid", 5}}, "The option icon of tray.set_icon must be an image's resource id or null"},
      {"set_icon", {{"icon", 3}}, "The option rid of tray.set_icon must be a whole number"},
      {"set_icon_as_template", {{"rid", 5}, {"asTemplate", true}}, ""},
      {"set_icon_with_template_flag", {{"rid", 5}, {"icon", 3}, {"asTemplate", false}}, ""},
      {"set_icon_with_template_flag",
       {{"rid", 5}, {"icon", 3}},
       "The option asTemplate of tray.set_icon_with_template_flag must be true or false"},
      {"set_menu", {{"rid", 5}, {"menu", nullptr}}, ""},
      {"set_show_menu_on_left_click", {{"rid", 5}, {"onLeft", true}}, ""},
      {"set_temp_dir_path", {{"rid", 5}, {"path", nullptr}}, ""},
      {"set_temp_dir_path",
       {{"rid", 5}, {"path", "relative/dir"}},
       "The tray's temporary folder must be an absolute path"},
      {"set_title", {{"rid", 5}, {"title", "Reading"}}, ""},
      {"set_tooltip",
       {{"rid", 5}, {"tooltip", 12}},
       "The option tooltip of tray.set_tooltip must be a string or null"},
      {"set_visible", {{"rid", 5}, {"visible", false}}, ""},
      {"set_visible",
       {{"rid", 5.5}, {"visible", false}},
       "The option rid of tray.set_visible must be a whole number"},
  };
  for (const Case &c : cases) {
    const auto request = tavro::read_tray_request(c.operation, c.args);
    const std::string called = std::string(c.operation) + " " + c.args.dump();
    // An admitted request has no error to compare, so a row that expected a refusal and got none
    // is reported separately. The text streamed after EXPECT_TRUE is evaluated only on failure,
    // when there is an error to read.
    if (c.refusal.empty())
      EXPECT_TRUE(request.ok()) << called << ": " << request.error();
    else if (request.ok())
      ADD_FAILURE() << called << " was admitted";
    else
      EXPECT_EQ(request.error(), c.refusal) << called;
  }
}

TEST(TrayRequest, ChangesCarryWhatWasAsked) {
  const auto created = tavro::read_tray_request("new", {{"id", "reader"}, {"menu", 4}, {"tooltip", nullptr}});
  ASSERT_TRUE(created.ok());
  EXPECT_EQ(created.value().id, "reader");
  EXPECT_EQ(created.value().changes.menu, std::optional<tavro::ResourceId>(4));
  // The tooltip has two layers: the outer one tells whether the argument was given, the inner one
  // whether it held text. The outer must be filled before the next line may look through it.
  ASSERT_TRUE(created.value().changes.tooltip.has_value());
  EXPECT_FALSE(created.value().changes.tooltip->has_value()); // null clears
  EXPECT_FALSE(created.value().changes.title.has_value());    // absent leaves as it is
  const auto visible = tavro::read_tray_request("set_visible", {{"rid", 9}, {"visible", false}});
  ASSERT_TRUE(visible.ok());
  EXPECT_EQ(visible.value().rid, 9u);
  EXPECT_EQ(visible.value().changes.visible, false);
}

} // namespace
