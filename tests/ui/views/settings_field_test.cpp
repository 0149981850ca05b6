// The settings modal's single-line field on the offscreen window: what each key does to its
// buffer, Tab and Enter handed to the form, every key ending at the field, presses that focus it,
// and what it draws (caret only while focused, mask, only the start of a long text).

#include "ui/views/settings_field.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QInputMethodEvent>
#include <QWidget>
#include <algorithm>

#include "tests/ui/gui_app.h"
#include "tests/ui/views/views_fixture.h"

namespace wexl::ui::viewtest {
namespace {

TEST(FieldPaste, EachRuleCleansTheClipboardItsOwnWay) {
  struct Case {
    const char* name;
    PasteRule rule;
    std::string clip, appended;
  };
  const Case cases[] = {
      // Blanks at both ends and one line break inside: the ends go, the lines run together.
      {"one line", PasteRule::OneLine, "  ssh -t box\ntmux a  ", "ssh -t boxtmux a"},
      {"one line drops NUL and CR, keeps tabs", PasteRule::OneLine, std::string("a\0b\r\nc\td", 9),
       "abc\td"},
      {"one line trims Unicode blanks", PasteRule::OneLine, "\u3000\u00a0x\u2003", "x"},
      {"trimmed keeps the inner break", PasteRule::Trimmed, "  ssh -t box\ntmux a  ",
       "ssh -t box\ntmux a"},
      {"trailing breaks: up to the blank", PasteRule::TrailingBreaks, " s3cret \r\n\r\n",
       " s3cret "},
      {"trailing breaks: a leading break stays", PasteRule::TrailingBreaks, "\nkey", "\nkey"},
      {"trailing breaks: only breaks", PasteRule::TrailingBreaks, "\r\n\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(pasted_text(c.clip, c.rule), c.appended);
  }
}

TEST(FieldText, ShownTextIsTheStartOrTheMask) {
  EXPECT_EQ(field_shown_text("abc", false), "abc");
  EXPECT_EQ(field_shown_text("h\u00e9!", true), "•••");  // scalar values, not bytes
  std::string long_value(100, 'x');
  std::string mask;
  for (int i = 0; i < 24; ++i) mask += "•";
  EXPECT_EQ(field_shown_text(long_value, true), mask);
  std::string wide;
  for (int i = 0; i < 600; ++i) wide += "\u65e5";
  std::string shown = field_shown_text(wide, false);
  EXPECT_EQ(shown.size(), kFieldShownScalars * 3);  // cut between characters
  EXPECT_TRUE(wide.starts_with(shown));
  EXPECT_EQ(committed_text("a\tb\x7f\u0085\u00e9\n"), "ab\u00e9");
}

class FieldTest : public ViewsFixture {
 protected:
  FieldTest() {
    make_view();
    show_field({});
  }

  // The env-value field inside an outer box that records what gets past the field.
  void show_field(settings::TextField field) {
    if (field.id.empty()) field.id = "field";
    if (!field.buffer) field.buffer = &SettingsState::env_value_input;
    if (!field.focus) field.focus = &SettingsState::env_value_focus;
    if (field.placeholder.empty()) field.placeholder = "Value";
    field.tab_to = [this](const WorkspaceView& w) -> std::optional<FocusHandle> {
      ++tabs;
      if (!tab_goes) return std::nullopt;
      return w.settings.env_name_focus;
    };
    field.submit = [this](WorkspaceView&, WindowCore&, WorkspaceView::Cx&) { ++submits; };
    show([this, field](WorkspaceView& w, WindowCore& win, WorkspaceView::Cx& cx) {
      return div({.display = Display::Flex, .direction = FlexDirection::Column, .width = px(400)},
                 settings::render_text_field(w, theme(), win, field, cx))
          .on_key_down([this](const KeyEvent& k, EventContext&) { passed.push_back(k.key); });
    });
  }

  void focus_field() {
    window.focus(v().settings.env_value_focus);
    window.build_frame();
  }
  // A key sent to the focused field; whether something stopped it.
  bool key(std::string name, Modifiers m = {}, std::string typed = "") {
    bool stopped =
        window.key_down({.key = std::move(name), .text = std::move(typed), .modifiers = m});
    fg->run_until_idle();
    window.build_frame();
    return stopped;
  }
  const std::string& buffer() const { return v().settings.env_value_input; }
  void set_buffer(std::string text) {
    act([&](WorkspaceView& w, auto&) { w.settings.env_value_input = std::move(text); });
    window.build_frame();
  }

  // The first column inside the field's borders whose middle pixel is `colour`; -1 when none.
  float first_column(const Rect& field, uint32_t colour) {
    window.build_frame();
    RgbaImage frame = renderer.render(window);
    int y = int(field.y + field.height / 2);
    for (int x = int(field.x) + 1; x < int(field.right()) - 1; ++x) {
      if ((frame.at(x, y) & 0xffffff) == colour) return float(x);
    }
    return -1.0f;
  }

  int tabs = 0, submits = 0;
  bool tab_goes = true;
  std::vector<std::string> passed;
};

TEST_F(FieldTest, TypedKeysAppendAndBackspaceRemovesOneScalarValue) {
  focus_field();
  key("a", {}, "a");
  key("a", {.shift = true}, "A");
  key("space", {}, " ");
  key("e", {.alt = true}, "\u00e9");  // what the layout produces with Option
  EXPECT_EQ(buffer(), "aA \u00e9");
  // Nothing typed by arrows, Delete, Home, ⌘ or ⌃ letters other than ⌘V.
  for (const char* k : {"left", "delete", "home", "end"}) key(k);
  for (const char* k : {"a", "c", "x", "z"}) key(k, {.platform = true}, k);
  key("a", {.control = true});
  EXPECT_EQ(buffer(), "aA \u00e9");

  set_buffer("\u00e9");  // precomposed: one scalar value
  key("backspace");
  EXPECT_EQ(buffer(), "");
  set_buffer("e\u0301");  // e and a combining accent: only the accent goes
  key("backspace", {.alt = true});
  EXPECT_EQ(buffer(), "e");
  set_buffer("");
  notified.clear();
  key("backspace");
  EXPECT_EQ(buffer(), "");
  EXPECT_FALSE(redraws().empty());  // an empty field still redraws
}

TEST_F(FieldTest, PasteAppendsByTheFieldsRuleAndIgnoresAClipboardWithoutText) {
  struct Case {
    PasteRule rule;
    std::string appended;
  };
  const std::string clip = "  one\ntwo \r\n";
  for (const Case& c : {Case{PasteRule::OneLine, "onetwo"}, Case{PasteRule::Trimmed, "one\ntwo"},
                        Case{PasteRule::TrailingBreaks, "  one\ntwo "}}) {
    show_field({.paste = c.rule});
    focus_field();
    set_buffer(">");
    window.set_clipboard_reader([&] { return std::optional<std::string>(clip); });
    EXPECT_TRUE(key("v", {.shift = true, .platform = true}));
    EXPECT_EQ(buffer(), ">" + c.appended);
  }
  window.set_clipboard_reader([] { return std::optional<std::string>(); });
  notified.clear();
  EXPECT_TRUE(key("v", {.platform = true}));
  EXPECT_TRUE(redraws().empty());
  EXPECT_EQ(buffer(), ">  one\ntwo ");
}

TEST_F(FieldTest, TabAndEnterGoToTheFormWhateverTheModifiers) {
  focus_field();
  set_buffer("kept");
  for (Modifiers m : {Modifiers{}, Modifiers{.shift = true}, Modifiers{.platform = true},
                      Modifiers{.control = true}}) {
    key("enter", m);
  }
  EXPECT_EQ(submits, 4);
  EXPECT_EQ(buffer(), "kept");
  EXPECT_EQ(tabs, 0);

  key("tab", {.shift = true});  // forward all the same
  EXPECT_EQ(tabs, 1);
  EXPECT_TRUE(window.is_focused(v().settings.env_name_focus));
  // ⌃Tab is the field's Tab too, not the window's tab switch.
  focus_field();
  key("tab", {.control = true});
  EXPECT_EQ(tabs, 2);
  EXPECT_TRUE(window.is_focused(v().settings.env_name_focus));

  // A form without a Tab target: the focus stays and nothing redraws.
  tab_goes = false;
  focus_field();
  notified.clear();
  key("tab");
  EXPECT_TRUE(window.is_focused(v().settings.env_value_focus));
  EXPECT_TRUE(redraws().empty());
  EXPECT_TRUE(passed.empty());
}

TEST_F(FieldTest, EveryKeyEndsAtTheFocusedField) {
  focus_field();
  struct Case {
    const char* key;
    Modifiers m;
  };
  for (const Case& c : {Case{"q", {.platform = true}}, Case{",", {.platform = true}},
                        Case{"l", {.shift = true, .platform = true}}, Case{"0", {.platform = true}},
                        Case{"tab", {.control = true}}, Case{"escape", {.platform = true}},
                        Case{"up", {}}, Case{"f5", {}}}) {
    SCOPED_TRACE(c.key);
    focus_field();  // ⌃Tab moved it on
    EXPECT_TRUE(key(c.key, c.m));
  }
  EXPECT_TRUE(passed.empty());
  // Unfocused, the field takes no key.
  window.blur();
  window.build_frame();
  EXPECT_FALSE(key("a", {}, "a"));
  EXPECT_EQ(buffer(), "");
}

TEST_F(FieldTest, APressFocusesTheFieldAndGoesNoFurther) {
  bool outer_pressed = false;
  show([&](WorkspaceView& w, WindowCore& win, WorkspaceView::Cx& cx) {
    return div({.width = px(300)},
               settings::render_text_field(w, theme(), win,
                                           {.id = "field",
                                            .buffer = &SettingsState::env_name_input,
                                            .focus = &SettingsState::env_name_focus},
                                           cx))
        .on_mouse_down(MouseButton::Left,
                       [&](const MouseEvent&, EventContext&) { outer_pressed = true; });
  });
  press(centre(box("field")));
  EXPECT_TRUE(window.is_focused(v().settings.env_name_focus));
  EXPECT_FALSE(outer_pressed);
}

TEST_F(FieldTest, CaretAndFocusedBorderShowOnlyWhileFocused) {
  set_buffer("ab");
  Rect field = box("field");
  auto caret_column = [&] { return first_column(field, word(11)); };
  EXPECT_EQ(caret_column(), -1.0f);
  EXPECT_EQ(pixel(field.x + field.width / 2, field.y), word(7));
  focus_field();
  float at = caret_column();
  EXPECT_GT(at, field.x + 10);
  EXPECT_LT(at, field.x + 40);
  EXPECT_EQ(pixel(field.x + field.width / 2, field.y), word(11));
  EXPECT_EQ(pixel(field.x + field.width - 5, field.y + field.height / 2), word(0));

  // Empty and focused: the caret comes first, then the placeholder.
  set_buffer("");
  float before = caret_column();
  EXPECT_GE(before, field.x + 10);
  EXPECT_LT(before, field.x + 13);
  EXPECT_EQ(texts(find("field")), std::vector<std::string>{"Value"});
}

TEST_F(FieldTest, AMaskedFieldNeverPutsItsValueInTheTree) {
  show_field({.masked = true});
  set_buffer("hunter2");
  focus_field();
  EXPECT_EQ(texts(find("field")), std::vector<std::string>{"•••••••"});
  for (const std::string& t : all_texts()) EXPECT_EQ(t.find("hunter2"), std::string::npos);
}

TEST_F(FieldTest, AMegabyteBufferDrawsOnlyWhatCanShow) {
  std::string big(1 << 20, 'x');
  set_buffer(big);
  focus_field();
  key("y", {}, "y");
  EXPECT_EQ(buffer().size(), (1u << 20) + 1);
  auto shown = texts(find("field"));
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], std::string(kFieldShownScalars, 'x'));
  // Clipped at the right edge, the caret out of view.
  EXPECT_EQ(first_column(box("field"), word(11)), -1.0f);
}

// The box of the first text element showing `content` under `e`.
const LayoutBox* text_box(const Element& e, const LayoutBox& b, const std::string& content) {
  if (e.kind == ElementKind::Text && e.content == content) return &b;
  for (size_t i = 0; i < e.children.size() && i < b.children.size(); ++i) {
    if (const LayoutBox* found = text_box(e.children[i], b.children[i], content)) return found;
  }
  return nullptr;
}

// The field in the real window, fed by the platform's input-method events.
TEST_F(FieldTest, InputMethodTextFromTheNativeWindowIsAppendedAndItsPreeditDrawn) {
  settings::TextField field{.id = "field",
                            .buffer = &SettingsState::env_name_input,
                            .focus = &SettingsState::env_name_focus,
                            .placeholder = "Name"};
  WindowCore& native = **gui_app().open_window({.size = {400, 60}}, [&](WindowCore& w) {
    w.set_render([this, field](WindowCore& win) {
      return view->update([&](WorkspaceView& v, WorkspaceView::Cx& cx) {
        return div({.width = full()}, settings::render_text_field(v, theme(), win, field, cx));
      });
    });
  });
  QWidget* widget = QApplication::topLevelWidgets().value(0);
  ASSERT_NE(widget, nullptr);
  native.focus(v().settings.env_name_focus);
  native.build_frame();
  auto send = [&](const char* commit, const char* preedit) {
    QInputMethodEvent e(QString::fromUtf8(preedit), {});
    e.setCommitString(QString::fromUtf8(commit));
    QCoreApplication::sendEvent(widget, &e);
    fg->run_until_idle();
    native.build_frame();
  };
  auto field_texts = [&] {
    for (const Element& c : native.root()->children) return texts(&c);
    return std::vector<std::string>{};
  };

  send("\u00e9", "");
  send("\u65e5\u672c", "");
  EXPECT_EQ(v().settings.env_name_input, "\u00e9\u65e5\u672c");

  send("", "\u306b\u307b\u3093");
  EXPECT_EQ(field_texts(), (std::vector<std::string>{"\u00e9\u65e5\u672c", "\u306b\u307b\u3093"}));
  EXPECT_EQ(v().settings.env_name_input, "\u00e9\u65e5\u672c");
  const LayoutBox* composing = text_box(*native.root(), native.root_box(), "\u306b\u307b\u3093");
  ASSERT_NE(composing, nullptr);
  RgbaImage frame = gui_app().renderer().render(native);
  // Underlined in the text's colour.
  EXPECT_EQ(frame.at(int(composing->bounds.x + composing->bounds.width / 2),
                     int(composing->bounds.bottom() - 0.5f)) &
                0xffffff,
            word(8));

  send("\u65e5\u672c", "");  // the composition ends in its commit
  EXPECT_EQ(field_texts(), (std::vector<std::string>{"\u00e9\u65e5\u672c\u65e5\u672c"}));
  native.set_render(nullptr);
  native.blur();
}

}  // namespace
}  // namespace wexl::ui::viewtest
