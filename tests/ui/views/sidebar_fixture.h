#pragma once
// A root view whose whole frame is the sidebar, on the offscreen platform: sessions, folders and
// targets are set directly in the view, the frame is laid out and painted for pixel samples, and
// presses and keys go through the window's own dispatch. The view's client points at a daemon
// program that cannot start, so nothing here reaches a daemon.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/ui/workspace_fixture.h"
#include "ui/kit/root_view.h"

namespace wexl::ui::testing {

SessionSummary make_session(std::string title, std::string cwd, HostId target = local_host_id());
FolderSummary make_folder(std::string name, std::optional<std::string> cwd,
                          std::optional<HostId> target = std::nullopt);

// The first element with this id in the current frame, or null.
const Element* find_element(const Element& root, const std::string& id);
// Every text of the subtree, in tree order.
std::vector<std::string> texts_in(const Element& root);

class SidebarTest : public ::testing::Test, public WorkspaceFixture {
 protected:
  SidebarTest();

  // Lays the frame out again and answers where an element is.
  std::optional<Rect> bounds(const std::string& id);
  const Element* element(const std::string& id);
  // A press of `button` at the centre of the element (or at `at`), after a fresh frame.
  void press(const std::string& id, MouseButton button = MouseButton::Left, Modifiers mods = {});
  void press_at(Point at, MouseButton button = MouseButton::Left, Modifiers mods = {});
  // A key with the filter's focus as it stands; true when a listener stopped it.
  bool key(std::string name, std::string typed = "", Modifiers mods = {});
};

}  // namespace wexl::ui::testing
