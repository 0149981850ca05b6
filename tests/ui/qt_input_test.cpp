/*
 * Sends Qt events directly to the window's widget with QCoreApplication::sendEvent and checks what
 * the window's element listeners receive. Both fixtures open a 200 by 100 window through gui_app,
 * build one frame so the listeners and focus handles exist, and take the first top-level widget as
 * the target. QtInputTest records keys, presses and wheel turns on a focused element that fills
 * the window. QtTextInputTest puts a plain box above a text field with a marked caret to check
 * input-method enabling, the caret rectangle, commits and the pre-edit. sendEvent delivers the
 * event before it returns, so each test checks right after sending.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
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
  // The render closure captures this, so the recorded events land in the fixture's vectors. Both
  // buttons push to one list, so the presses keep their order whatever the button.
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
    // Building the frame runs the render closure, which attaches the listeners and the tracked
    // focus handle, before the handle is focused.
    core.build_frame();
    core.focus(focus);
    window = &core;
    // value(0) yields nullptr when there is no top-level widget, which the ASSERT catches.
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

// Each case gives the Qt key, Qt modifiers and Qt text, then the expected name, typed text and
// modifiers. Control text such as "\x03" and the text of named keys (return, escape, backspace,
// tab) give no typed text. Meta maps to platform, Backtab maps to "tab" with shift, and 0x00E9
// yields é as both name and text in UTF-8.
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
  // A press of Shift alone reaches no listener.
  QKeyEvent shift_alone(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
  QCoreApplication::sendEvent(widget, &shift_alone);
  EXPECT_TRUE(keys.empty());
}

// The left press follows a right press at the same point and still counts 2, so the click count
// does not depend on the button.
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

  // An angle delta of -120, one notch, with an empty pixel delta arrives in lines: 0,
  // -wheelScrollLines().
  QWheelEvent wheel(at, widget->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(widget, &wheel);
  ASSERT_EQ(wheels.size(), 1u);
  EXPECT_EQ(wheels[0].unit, ScrollUnit::Lines);  // one notch down
  EXPECT_EQ(wheels[0].delta, (Point{0, -static_cast<float>(QApplication::wheelScrollLines())}));
  wheels.clear();
  // When a pixel delta is present, it is used in pixels (7) and the angle delta of 10 is ignored.
  QWheelEvent precise(at, widget->mapToGlobal(at), QPoint(0, 7), QPoint(0, 10), Qt::NoButton,
                      Qt::NoModifier, Qt::ScrollUpdate, false);
  QCoreApplication::sendEvent(widget, &precise);
  ASSERT_EQ(wheels.size(), 1u);
  EXPECT_EQ(wheels[0].unit, ScrollUnit::Pixels);
  EXPECT_EQ(wheels[0].delta, (Point{0, 7}));
}

// A double click is judged by when the presses happened, not by when they were handled: the
// presses below are all handled at once, one after the other.
TEST_F(QtInputTest, ClickCountsFollowThePressesOwnTimes) {
  const auto interval = static_cast<quint64>(QApplication::doubleClickInterval());
  struct Case {
    const char* what;
    quint64 first, second;
    int second_count;
  };
  // The base is advanced by 100000 per case, so one case's presses never pair with the next
  // case's.
  quint64 base = 100000;
  // The gaps are 50 ms, interval + 1 ms (just outside the double-click interval), and -300 ms; a
  // press stamped earlier than the one before counts as a new click.
  for (const Case& c : {Case{"close together", 0, 50, 2},
                        Case{"apart though handled together", 0, interval + 1, 1},
                        Case{"the second stamped earlier", 300, 0, 1}}) {
    SCOPED_TRACE(c.what);
    presses.clear();
    QPointF at(20, 30);
    for (quint64 t : {c.first, c.second}) {
      QMouseEvent press(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton,
                        Qt::LeftButton, Qt::NoModifier);
      // Each press carries its own timestamp, and that stamp decides the click count, not when the
      // press is handled.
      press.setTimestamp(base + t);
      QCoreApplication::sendEvent(widget, &press);
    }
    ASSERT_EQ(presses.size(), 2u);
    EXPECT_EQ(presses[0].click_count, 1);
    EXPECT_EQ(presses[1].click_count, c.second_count);
    base += 100000;  // the next case starts well apart from this one
  }
}

// The text comes back as UTF-8; a cleared clipboard gives nullopt.
TEST_F(QtInputTest, ClipboardTextIsReadThroughTheWindow) {
  QGuiApplication::clipboard()->setText(QString::fromUtf8("ls -la \xe2\x86\x92"));
  EXPECT_EQ(window->read_clipboard_text(), "ls -la \xe2\x86\x92");
  QGuiApplication::clipboard()->clear();
  EXPECT_EQ(window->read_clipboard_text(), std::nullopt);
}

// Input methods reach an element that takes text through the native window: they are enabled
// only while it holds the focus, are told where its caret is, and deliver the committed text and
// the pre-edit.
class QtTextInputTest : public ::testing::Test {
 protected:
  // The field is a 120 by 24 flex row whose 2 by 14 caret child sits 50 px in. Its text listener
  // stops propagation after recording the commit.
  void SetUp() override {
    Application& app = gui_app();
    WindowCore& core = **app.open_window({.size = {200, 100}}, [&](WindowCore& w) {
      w.set_render([this](WindowCore&) {
        Element field =
            div({.display = Display::Flex, .width = px(120), .height = px(24)},
                {div({.width = px(2), .height = px(14), .margin = {.left = 50}}).mark_caret()})
                .track_focus(field_focus)
                .on_text_input([this](const TextInputEvent& e, EventContext& cx) {
                  commits.push_back(e.text);
                  cx.stop_propagation();
                });
        // The 30 px box comes first, so the field starts at y 30, and the expected caret rectangle
        // is (50, 30, 2, 14).
        return div({.width = full(), .height = full()},
                   {div({.height = px(30)}).track_focus(plain_focus), std::move(field)});
      });
    });
    core.build_frame();
    window = &core;
    widget = QApplication::topLevelWidgets().value(0);
    ASSERT_NE(widget, nullptr);
  }
  // Lets the window build its frame, where it tells the input method what changed.
  void settle() {
    // Five passes of the event loop let the scheduled frame run, and the window tells the input
    // method about the new focus during that frame.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }
  void send(const QString& commit, const QString& preedit = {}) {
    // The pre-edit goes in the constructor with no attributes, and the commit is set separately,
    // so one event can carry both.
    QInputMethodEvent e(preedit, {});
    e.setCommitString(commit);
    QCoreApplication::sendEvent(widget, &e);
  }

  FocusHandle field_focus, plain_focus;
  WindowCore* window = nullptr;
  QWidget* widget = nullptr;
  std::vector<std::string> commits;
};

TEST_F(QtTextInputTest, EnabledOnlyWhileTheFocusedElementTakesText) {
  window->focus(plain_focus);
  settle();
  EXPECT_FALSE(widget->testAttribute(Qt::WA_InputMethodEnabled));
  EXPECT_FALSE(widget->inputMethodQuery(Qt::ImEnabled).toBool());
  window->focus(field_focus);
  settle();
  EXPECT_TRUE(widget->testAttribute(Qt::WA_InputMethodEnabled));
  EXPECT_TRUE(widget->inputMethodQuery(Qt::ImEnabled).toBool());
  // The field sits under the 30 px box; its caret 50 px in.
  EXPECT_EQ(widget->inputMethodQuery(Qt::ImCursorRectangle).toRect(), QRect(50, 30, 2, 14));
  window->focus(plain_focus);
  settle();
  EXPECT_FALSE(widget->testAttribute(Qt::WA_InputMethodEnabled));
}

TEST_F(QtTextInputTest, CommitsAndPreeditsReachTheFocusedField) {
  window->focus(field_focus);
  settle();
  // A pre-edit alone is shown by the window but commits nothing.
  send("", QString::fromUtf8("\u306b"));
  EXPECT_EQ(window->preedit(), "\u306b");
  EXPECT_TRUE(commits.empty());
  send(QString::fromUtf8("\u65e5\u672c"));
  EXPECT_EQ(commits, (std::vector<std::string>{"\u65e5\u672c"}));
  EXPECT_EQ(window->preedit(), "");  // the commit ended the composition
  // One event both commits é and starts a new pre-edit.
  send(QString::fromUtf8("\u00e9"), "`");
  EXPECT_EQ(commits.back(), "\u00e9");
  EXPECT_EQ(window->preedit(), "`");
  // Moving the focus clears the pre-edit at once, without a settle. The "x" sent afterwards is not
  // recorded, because the field no longer holds the focus.
  window->focus(plain_focus);  // a composition does not follow the focus
  EXPECT_EQ(window->preedit(), "");
  send("x");
  EXPECT_EQ(commits.size(), 2u);
}

}  // namespace
}  // namespace wexl::ui
