#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>

#include "tests/ui/gui_app.h"

namespace wexl::ui {
namespace {

// Qt's events reach the window's listeners translated: key names, typed text, modifiers,
// buttons, positions, click counts and wheel deltas.
class QtInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Application& app = gui_app();
    WindowCore& core = **app.open_window({.size = {200, 100}}, [&](WindowCore& w) {
      w.set_render([this](WindowCore&) {
        return div({.width = full(), .height = full()})
            .track_focus(focus)
            .on_key_down([this](const KeyEvent& k, EventContext&) { keys.push_back(k); })
            .on_mouse_down(MouseButton::Right,
                           [this](const MouseEvent& m, EventContext&) { presses.push_back(m); })
            .on_mouse_down(MouseButton::Left,
                           [this](const MouseEvent& m, EventContext&) { presses.push_back(m); })
            .on_scroll([this](const ScrollEvent& s, EventContext&) { wheels.push_back(s); });
      });
    });
    core.build_frame();
    core.focus(focus);
    window = &core;
    widget = QApplication::topLevelWidgets().value(0);
    ASSERT_NE(widget, nullptr);
  }

  FocusHandle focus;
  WindowCore* window = nullptr;
  QWidget* widget = nullptr;
  std::vector<KeyEvent> keys;
  std::vector<MouseEvent> presses;
  std::vector<ScrollEvent> wheels;
};

TEST_F(QtInputTest, KeysArriveWithTheirNamesTextAndModifiers) {
  struct Case {
    int qt_key;
    Qt::KeyboardModifiers mods;
    QString text;
    std::string key, typed;
    Modifiers expect_mods;
  } cases[] = {
      {Qt::Key_A, Qt::NoModifier, "a", "a", "a", {}},
      {Qt::Key_A, Qt::ShiftModifier, "A", "a", "A", {.shift = true}},
      {Qt::Key_Plus, Qt::ShiftModifier, "+", "+", "+", {.shift = true}},
      {Qt::Key_C, Qt::ControlModifier, "\x03", "c", "", {.control = true}},
      {Qt::Key_V, Qt::MetaModifier, "v", "v", "v", {.platform = true}},
      {Qt::Key_Up, Qt::NoModifier, "", "up", "", {}},
      {Qt::Key_Return, Qt::NoModifier, "\r", "enter", "", {}},
      {Qt::Key_Escape, Qt::NoModifier, "\x1b", "escape", "", {}},
      {Qt::Key_Backspace, Qt::NoModifier, "\b", "backspace", "", {}},
      {Qt::Key_Tab, Qt::NoModifier, "\t", "tab", "", {}},
      {Qt::Key_Backtab, Qt::ShiftModifier, "", "tab", "", {.shift = true}},
      {Qt::Key_Space, Qt::NoModifier, " ", "space", " ", {}},
      {Qt::Key_F5, Qt::AltModifier, "", "f5", "", {.alt = true}},
      {0x00E9, Qt::NoModifier, QString::fromUtf8("\xc3\xa9"), "\xc3\xa9", "\xc3\xa9", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    keys.clear();
    QKeyEvent e(QEvent::KeyPress, c.qt_key, c.mods, c.text);
    QCoreApplication::sendEvent(widget, &e);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].key, c.key);
    EXPECT_EQ(keys[0].text, c.typed);
    EXPECT_EQ(keys[0].modifiers, c.expect_mods);
  }
  keys.clear();
  QKeyEvent shift_alone(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
  QCoreApplication::sendEvent(widget, &shift_alone);
  EXPECT_TRUE(keys.empty());
}

TEST_F(QtInputTest, PressesAndWheelCarryButtonPositionClicksAndDelta) {
  QPointF at(20, 30);
  QMouseEvent right(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::RightButton,
                    Qt::RightButton, Qt::ControlModifier);
  QCoreApplication::sendEvent(widget, &right);
  QMouseEvent left(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton,
                   Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(widget, &left);
  ASSERT_EQ(presses.size(), 2u);
  EXPECT_EQ(presses[0].button, MouseButton::Right);
  EXPECT_EQ(presses[0].position, (Point{20, 30}));
  EXPECT_TRUE(presses[0].modifiers.control);
  EXPECT_EQ(presses[1].button, MouseButton::Left);
  EXPECT_EQ(presses[1].click_count, 2);  // quickly after the first, in the same place

  QWheelEvent wheel(at, widget->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(widget, &wheel);
  ASSERT_EQ(wheels.size(), 1u);
  EXPECT_EQ(wheels[0].unit, ScrollUnit::Lines);  // one notch down
  EXPECT_EQ(wheels[0].delta, (Point{0, -static_cast<float>(QApplication::wheelScrollLines())}));
  wheels.clear();
  QWheelEvent precise(at, widget->mapToGlobal(at), QPoint(0, 7), QPoint(0, 10), Qt::NoButton,
                      Qt::NoModifier, Qt::ScrollUpdate, false);
  QCoreApplication::sendEvent(widget, &precise);
  ASSERT_EQ(wheels.size(), 1u);
  EXPECT_EQ(wheels[0].unit, ScrollUnit::Pixels);
  EXPECT_EQ(wheels[0].delta, (Point{0, 7}));
}

TEST_F(QtInputTest, ClipboardTextIsReadThroughTheWindow) {
  QGuiApplication::clipboard()->setText(QString::fromUtf8("ls -la \xe2\x86\x92"));
  EXPECT_EQ(window->read_clipboard_text(), "ls -la \xe2\x86\x92");
  QGuiApplication::clipboard()->clear();
  EXPECT_EQ(window->read_clipboard_text(), std::nullopt);
}

}  // namespace
}  // namespace wexl::ui
