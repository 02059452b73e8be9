/*
 * Checks the menu model without a window: toolkit_accelerator turns written shortcuts into toolkit
 * names, and MenuTree::apply takes an operation name with JSON arguments and answers with JSON or
 * a refusal. A tree numbers its menus and items from 1 in one shared sequence, and later calls
 * address them by that rid. The tests therefore depend on the order of creation, and the long step
 * table runs on a single tree in which each row builds on the state left by the rows before.
 * Closing a resource also frees what it contains and takes it out of its parent's list.
 */
#include "lib/core/menu_accelerator.hpp"
#include "lib/core/menu_tree.hpp"

#include <gtest/gtest.h>

namespace {

using tavro::Json;
using tavro::MenuIcon;
using tavro::MenuTree;
using tavro::Result;

TEST(MenuAccelerator, WrittenKeysBecomeTheToolkitsNames) {
  struct Case {
    const char *written;
    const char *toolkit; // nullptr: refused
    // A piece of the message that may stand anywhere in it. Accepted rows leave it empty, since
    // they never reach that comparison.
    const char *refusal = "";
  };
  // Modifiers come out in a fixed order, so "shift+ctrl+s" and "Ctrl+Shift+S" both give
  // "<Control><Shift>s". A plus sign at the very end is the key itself: "Ctrl++" gives
  // "<Control>plus". In "Ctrl++O" the second plus sticks to the letter instead, and the unknown
  // key reported is "+O". Blanks around the parts are dropped.
  const Case cases[] = {
      {"CmdOrCtrl+O", "<Control>o"},
      {"Ctrl+Shift+S", "<Control><Shift>s"},
      {"shift+ctrl+s", "<Control><Shift>s"},
      {"Alt+F4", "<Alt>F4"},
      {"F11", "F11"},
      {"Super+Space", "<Super>space"},
      {"CommandOrControl+Plus", "<Control>plus"},
      {"Ctrl++", "<Control>plus"},
      {"Ctrl+,", "<Control>comma"},
      {"Option+ArrowUp", "<Alt>Up"},
      {"Ctrl+PageDown", "<Control>Page_Down"},
      {"Escape", "Escape"},
      {" Ctrl + 1 ", "<Control>1"},
      {"", nullptr, "is empty"},
      {"Ctrl+Shift", nullptr, "names no key"},
      {"Ctrl+Ctrl+O", nullptr, "names the modifier Ctrl twice"},
      {"Ctrl+O+P", nullptr, "names more than one key"},
      {"Ctrl+Hyper", nullptr, "does not know: Hyper"},
      {"F25", nullptr, "does not know: F25"},
      {"Ctrl++O", nullptr, "does not know: +O"},
  };
  for (const Case &c : cases) {
    const Result<std::string> toolkit = tavro::toolkit_accelerator(c.written);
    if (c.toolkit) {
      // Ends the test before value() is read from a result that holds an error.
      ASSERT_TRUE(toolkit.ok()) << c.written << ": " << toolkit.error();
      EXPECT_EQ(toolkit.value(), c.toolkit) << c.written;
    } else {
      ASSERT_FALSE(toolkit.ok()) << c.written << " was taken as " << toolkit.value();
      EXPECT_NE(toolkit.error().find(c.refusal), std::string::npos) << c.written << ": " << toolkit.error();
    }
  }
}

// One menu built and changed step by step, as the page would: each row's answer, or the start of
// its refusal, after the rows before it.
TEST(MenuTree, OperationsAnswerInTurn) {
  MenuTree tree("Tavro", {}, [](const Json &icon) -> Result<MenuIcon> {
    if (icon == 99)
      return MenuIcon{1, 1, {255, 0, 0, 255}};
    return tavro::fail("No such image: resource " + icon.dump());
  });
  // One call and its outcome. A step with an empty refusal must succeed, even where its answer is
  // null: null is what the setters return on success.
  struct Step {
    const char *operation;
    Json args;
    Json answer;              // expected when `refusal` is empty
    std::string refusal = {}; // the start of the expected refusal
  };
  // How item 2 is described before anything changes it. The accelerator is reported as it was
  // written, not in the toolkit's form, and icon only tells whether there is one.
  const Json open = {{"rid", 2},
                     {"id", "open"},
                     {"kind", "normal"},
                     {"text", "Open"},
                     {"enabled", true},
                     {"icon", false},
                     {"accelerator", "CmdOrCtrl+O"}};
  // Numbers are given out in the order of creation, so the rows that place items create 7 Quit and
  // then 8 New, which remove_at later reports as rid 8. A new row that creates something shifts
  // the numbers after it. Refused calls must leave the tree as it was: the bad list with "Good" in
  // it adds nothing, and the refused Ctrl+Hyper does not stick. A position too far out is refused
  // by insert, but remove_at answers null for it.
  const Step steps[] = {
      // rid 1: the menu; 2 Open, 3 a separator, 4 Wrap (check), 5 Recent (submenu) holding 6 First.
      {"new",
       {{"id", "file"},
        {"items",
         {{{"text", "Open"}, {"id", "open"}, {"accelerator", "CmdOrCtrl+O"}},
          {{"kind", "separator"}},
          {{"text", "Wrap"}, {"id", "wrap"}, {"checked", true}},
          {{"text", "Recent"}, {"id", "recent"}, {"items", {{{"text", "First"}, {"id", "first"}}}}}}}},
       {{"rid", 1}, {"id", "file"}, {"kind", "menu"}, {"count", 4}}},
      {"items",
       {{"rid", 5}},
       {{{"rid", 6},
         {"id", "first"},
         {"kind", "normal"},
         {"text", "First"},
         {"enabled", true},
         {"icon", false},
         {"accelerator", nullptr}}}},
      {"get", {{"rid", 1}, {"id", "open"}}, open},
      {"get",
       {{"rid", 1}, {"id", "first"}},
       {{"rid", 6},
        {"id", "first"},
        {"kind", "normal"},
        {"text", "First"},
        {"enabled", true},
        {"icon", false},
        {"accelerator", nullptr}}},
      {"get", {{"rid", 1}, {"id", "none"}}, nullptr},
      {"text", {{"rid", 2}}, "Open"},
      {"set_text", {{"rid", 2}, {"text", "Open…"}}, nullptr},
      {"text", {{"rid", 2}}, "Open…"},
      {"is_checked", {{"rid", 4}}, true},
      {"set_checked", {{"rid", 4}, {"checked", false}}, nullptr},
      {"is_checked", {{"rid", 4}}, false},
      {"is_checked", {{"rid", 2}}, nullptr, "The menu item 2 has no check mark"},
      {"set_checked",
       {{"rid", 4}, {"checked", "yes"}},
       nullptr,
       "The option checked of menu.set_checked must be true or false"},
      {"is_enabled", {{"rid", 2}}, true},
      {"set_enabled", {{"rid", 2}, {"enabled", false}}, nullptr},
      {"is_enabled", {{"rid", 2}}, false},
      {"set_enabled", {{"rid", 3}, {"enabled", false}}, nullptr, "A separator cannot be enabled"},
      {"text", {{"rid", 3}}, nullptr, "A separator has no text"},
      {"text", {{"rid", 1}}, nullptr, "A menu has no text: its items do"},
      {"set_accelerator",
       {{"rid", 2}, {"accelerator", "Ctrl+Hyper"}},
       nullptr,
       "The accelerator \"Ctrl+Hyper\""},
      {"set_accelerator", {{"rid", 2}, {"accelerator", "Ctrl+Shift+O"}}, nullptr},
      {"set_accelerator", {{"rid", 5}, {"accelerator", "Ctrl+R"}}, nullptr, "A submenu has no accelerator"},
      {"set_icon", {{"rid", 2}, {"icon", 99}}, nullptr},
      {"set_icon", {{"rid", 2}, {"icon", 7}}, nullptr, "No such image: resource 7"},
      {"get",
       {{"rid", 1}, {"id", "open"}},
       {{"rid", 2},
        {"id", "open"},
        {"kind", "normal"},
        {"text", "Open…"},
        {"enabled", false},
        {"icon", true},
        {"accelerator", "Ctrl+Shift+O"}}},
      {"set_icon", {{"rid", 2}, {"icon", nullptr}}, nullptr},
      // Placing items: appended, prepended, inserted, an existing item moved in.
      {"append", {{"rid", 1}, {"items", {{"text", "Quit"}, {"id", "quit"}}}}, nullptr},
      {"prepend", {{"rid", 1}, {"items", Json::array({{{"text", "New"}, {"id", "new"}}})}}, nullptr},
      {"insert", {{"rid", 1}, {"items", {{"text", "Save"}, {"id", "save"}}}, {"position", 2}}, nullptr},
      {"insert",
       {{"rid", 1}, {"items", {{"text", "Far"}}}, {"position", 40}},
       nullptr,
       "The position 40 is outside the menu, which holds 7 items"},
      {"append",
       {{"rid", 1}, {"items", 6}},
       nullptr,
       "The menu item 6 is already in a menu: remove it there first"},
      {"remove", {{"rid", 5}, {"item", 6}}, nullptr},
      {"remove", {{"rid", 5}, {"item", 6}}, nullptr, "The menu item 6 is not in this menu"},
      {"append",
       {{"rid", 1}, {"items", Json::array({6, 6})}},
       nullptr,
       "The menu item 6 is already in a menu"},
      {"append", {{"rid", 1}, {"items", 6}}, nullptr},
      {"append", {{"rid", 5}, {"items", 5}}, nullptr, "A submenu cannot hold itself"},
      {"append", {{"rid", 5}, {"items", 1}}, nullptr, "A menu cannot be an item of another menu"},
      // A list with one bad item places none of it.
      {"append",
       {{"rid", 1}, {"items", Json::array({{{"text", "Good"}}, {{"id", "no-text"}}})}},
       nullptr,
       "A menu item needs a text"},
      {"remove_at",
       {{"rid", 1}, {"position", 0}},
       {{"rid", 8},
        {"id", "new"},
        {"kind", "normal"},
        {"text", "New"},
        {"enabled", true},
        {"icon", false},
        {"accelerator", nullptr}}},
      {"remove_at", {{"rid", 1}, {"position", 30}}, nullptr},
      {"items", {{"rid", 5}}, Json::array()},
      // Arguments that name nothing.
      {"items", {{"rid", 404}}, nullptr, "No such menu: resource 404 is not a menu or submenu"},
      {"items", {{"rid", 2}}, nullptr, "No such menu: resource 2 is not a menu or submenu"},
      {"text", {{"rid", 404}}, nullptr, "No such menu item: resource 404 is not a menu item"},
      {"append",
       {{"rid", "1"}, {"items", 2}},
       nullptr,
       "The option rid of menu.append must be a whole number"},
      {"append", {{"rid", 1}}, nullptr, "The option items of menu.append must be an item or a list of items"},
      {"insert",
       {{"rid", 1}, {"items", 2}, {"position", -1}},
       nullptr,
       "The option position of menu.insert must be a whole number"},
      {"new",
       {{"items", {{{"text", "Bad"}, {"kind", "radio"}}}}},
       nullptr,
       "The kind of a menu item must be"},
      {"new",
       {{"items", {{{"text", "Odd"}, {"checked", 1}}}}},
       nullptr,
       "The check mark of a menu item must be"},
      {"new", {{"items", {{{"kind", "separator"}, {"text", "x"}}}}}, nullptr, "A separator has no text"},
      {"new",
       {{"items", {{{"text", "Plain"}, {"items", 3}, {"kind", "normal"}}}}},
       nullptr,
       "Only a submenu holds items"},
      {"new", {{"items", {"Open"}}}, nullptr, "An item of menu.new must be an item's resource id"},
      {"new",
       {{"items", {{{"action", "launch"}}}}},
       nullptr,
       "A predefined menu item's action must be one of"},
  };
  for (const Step &step : steps) {
    // Each row runs against the same tree, so rows cannot be reordered or left out without
    // changing what later ones see.
    const Result<Json> answer = tree.apply(step.operation, step.args);
    const std::string called = std::string(step.operation) + " " + step.args.dump();
    if (step.refusal.empty()) {
      // A wrong kind of outcome stops the test here, because the following rows would then run on
      // a tree in a different state.
      ASSERT_TRUE(answer.ok()) << called << ": " << answer.error();
      EXPECT_EQ(answer.value(), step.answer) << called;
    } else {
      ASSERT_FALSE(answer.ok()) << called << " answered " << answer.value().dump();
      // rfind with start 0 can match only at the very beginning, so this is a prefix test; a
      // refusal that merely contains the text fails it.
      EXPECT_EQ(answer.error().rfind(step.refusal, 0), 0u) << called << ": " << answer.error();
    }
  }
  // What the menu holds at the end: Open, Save, separator, Wrap, Recent, Quit, First.
  const Result<Json> items = tree.apply("items", {{"rid", 1}});
  ASSERT_TRUE(items.ok());
  std::vector<std::string> ids;
  for (const Json &item : items.value())
    ids.push_back(item["id"]);
  // After the three placements the order was New, Open, Save, separator, Wrap, Recent, Quit. Item
  // 6, First, was then taken out of Recent and appended, and New was removed from position 0. The
  // separator was created without an id, so it shows one made from its rid 3: "item-3".
  EXPECT_EQ(ids, (std::vector<std::string>{"open", "save", "item-3", "wrap", "recent", "quit", "first"}));
}

TEST(MenuTree, TheDefaultMenuHoldsTheUsualSubmenusWithWorkingItems) {
  MenuTree tree("Tavro");
  const Result<Json> menu = tree.apply("create_default", Json::object());
  ASSERT_TRUE(menu.ok()) << menu.error();
  // create_default answers with the menu's own rid, and its contents have to be fetched with a
  // separate items call.
  const Result<Json> top = tree.apply("items", {{"rid", menu.value()["rid"]}});
  ASSERT_TRUE(top.ok());
  std::vector<std::string> texts;
  for (const Json &submenu : top.value())
    texts.push_back(submenu["text"]);
  EXPECT_EQ(texts, (std::vector<std::string>{"File", "Edit", "Window", "Help"}));
  // Submenus are picked by position: in the list just compared, index 3 is Help and index 1 is
  // Edit. Adding or moving a submenu means changing these numbers too.
  const Result<Json> help = tree.apply("items", {{"rid", top.value()[3]["rid"]}});
  ASSERT_TRUE(help.ok());
  EXPECT_EQ(help.value()[0]["text"], "About Tavro");
  // The item carries an action name beside its text, so it can be told apart without relying on
  // the label.
  EXPECT_EQ(help.value()[0]["action"], "about");
  const Result<Json> edit = tree.apply("items", {{"rid", top.value()[1]["rid"]}});
  ASSERT_TRUE(edit.ok());
  EXPECT_EQ(edit.value()[4]["text"], "Copy");
  EXPECT_EQ(edit.value()[4]["accelerator"], "CmdOrCtrl+C");
  // The answers show the accelerator as written, "CmdOrCtrl+C". The translated form is kept on the
  // item inside the tree, so it is looked up there through the rid from the answer.
  EXPECT_EQ(tree.find(edit.value()[4]["rid"].get<tavro::ResourceId>())->toolkit_accelerator, "<Control>c");
}

TEST(MenuTree, ClosingFreesWhatIsInsideAndLeavesTheMenuTidy) {
  MenuTree tree("Tavro");
  // Numbering goes into a submenu before moving on to its next sibling, which is why Deep is 3 and
  // Two is 4.
  ASSERT_TRUE(
      tree.apply("new", {{"items", {{{"text", "Sub"}, {"items", {{{"text", "Deep"}}}}}, {{"text", "Two"}}}}})
          .ok());
  // 1 menu, 2 Sub, 3 Deep, 4 Two.
  EXPECT_TRUE(tree.close(2));
  // Closing Sub must also free Deep, which nothing else could reach any more.
  EXPECT_EQ(tree.find(3), nullptr);
  // Sub's number must leave the parent's list too; otherwise the menu would go on naming a
  // resource that no longer exists. The menu itself stays open, so find(1) still returns it.
  EXPECT_EQ(tree.find(1)->children, (std::vector<tavro::ResourceId>{4}));
  // A number that is already closed is answered with false, so closing twice does no harm.
  EXPECT_FALSE(tree.close(2));
  EXPECT_TRUE(tree.close(1));
  // Two was never closed by itself: it goes with the menu that holds it.
  EXPECT_EQ(tree.find(4), nullptr);
}

} // namespace
