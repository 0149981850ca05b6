#include "ui/kit/qt_app.h"

#include <unistd.h>

#include <QApplication>
#include <QBackingStore>
#include <QClipboard>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QScreen>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string_view>

#include "ui/kit/memory_prefault.h"
#include "ui/kit/qt_folder_chooser.h"
#include "ui/kit/session_bus.h"

namespace wexl::ui {

// Named rather than anonymous: Application::Impl, declared in the header, holds these types.
namespace qt_window {

// Posts onto the Qt event loop from any thread; after the application is gone posts are dropped.
class QtForegroundExecutor : public ForegroundExecutor {
 public:
  explicit QtForegroundExecutor(QObject* target) : target_(target) {}

  void detach() {
    std::lock_guard lock(mu_);
    target_ = nullptr;
  }

  void post(Task task) override {
    std::lock_guard lock(mu_);
    if (target_) QMetaObject::invokeMethod(target_, std::move(task), Qt::QueuedConnection);
  }

  void post_after(std::chrono::milliseconds delay, Task task) override {
    std::lock_guard lock(mu_);
    if (!target_) return;
    QObject* target = target_;
    // The timer is made on the loop's thread, whichever thread asked.
    QMetaObject::invokeMethod(
        target,
        [target, delay, task = std::move(task)] { QTimer::singleShot(delay, target, task); },
        Qt::QueuedConnection);
  }

 private:
  std::mutex mu_;  // guards target_
  QObject* target_;
};

Modifiers modifiers_of(Qt::KeyboardModifiers m) {
  Modifiers out;
#ifdef __APPLE__
  // Qt reports ⌘ as Control and ⌃ as Meta on macOS.
  out.platform = m & Qt::ControlModifier;
  out.control = m & Qt::MetaModifier;
#else
  out.control = m & Qt::ControlModifier;
  out.platform = m & Qt::MetaModifier;
#endif
  out.alt = m & Qt::AltModifier;
  out.shift = m & Qt::ShiftModifier;
  return out;
}

struct KeyName {
  int key;
  const char* name;
};

constexpr KeyName kKeyNames[] = {
    {Qt::Key_Up, "up"},         {Qt::Key_Down, "down"},
    {Qt::Key_Left, "left"},     {Qt::Key_Right, "right"},
    {Qt::Key_Return, "enter"},  {Qt::Key_Enter, "enter"},
    {Qt::Key_Escape, "escape"}, {Qt::Key_Backspace, "backspace"},
    {Qt::Key_Tab, "tab"},       {Qt::Key_Backtab, "tab"},
    {Qt::Key_Space, "space"},   {Qt::Key_Delete, "delete"},
    {Qt::Key_Home, "home"},     {Qt::Key_End, "end"},
    {Qt::Key_PageUp, "pageup"}, {Qt::Key_PageDown, "pagedown"},
    {Qt::Key_Insert, "insert"},
};

std::optional<KeyEvent> key_event_of(const QKeyEvent& e) {
  KeyEvent out;
  out.modifiers = modifiers_of(e.modifiers());
  out.repeat = e.isAutoRepeat();
  int key = e.key();
  for (const KeyName& k : kKeyNames) {
    if (k.key == key) out.key = k.name;
  }
  if (out.key.empty() && key >= Qt::Key_F1 && key <= Qt::Key_F24) {
    out.key = "f" + std::to_string(key - Qt::Key_F1 + 1);
  }
  if (out.key.empty() && key > 0x20 && key < 0x7f) {
    out.key = std::string(1, static_cast<char>(std::tolower(key)));
  }
  QString text = e.text();
  if (out.key.empty() && !text.isEmpty()) out.key = text.toLower().toStdString();
  if (out.key.empty()) return std::nullopt;  // a lone modifier
  bool control_char =
      !text.isEmpty() && (text.at(0).unicode() < 0x20 || text.at(0).unicode() == 0x7f);
  if (!control_char) out.text = text.toStdString();
  return out;
}

Qt::CursorShape qt_cursor(Cursor c) {
  switch (c) {
    case Cursor::PointingHand:
      return Qt::PointingHandCursor;
    case Cursor::IBeam:
      return Qt::IBeamCursor;
    case Cursor::ResizeLeftRight:
      return Qt::SizeHorCursor;
    case Cursor::ResizeUpDown:
      return Qt::SizeVerCursor;
    case Cursor::Default:
      break;
  }
  return Qt::ArrowCursor;
}

MouseButton button_of(Qt::MouseButton b) {
  if (b == Qt::RightButton) return MouseButton::Right;
  if (b == Qt::MiddleButton) return MouseButton::Middle;
  return MouseButton::Left;
}

Appearance appearance_now() {
  QColor window = QGuiApplication::palette().color(QPalette::Window);
  return window.lightness() < 128 ? Appearance::Dark : Appearance::Light;
}

// The native window: feeds Qt's events into the core and paints its frames.
class NativeWindow : public QWidget {
 public:
  NativeWindow(const Renderer& renderer) : core_(renderer), renderer_(renderer) {
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    frame_timer_.setSingleShot(true);
    frame_timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&frame_timer_, &QTimer::timeout, this, [this] { run_frame(); });
    core_.set_invalidate([this] { schedule_frame(); });
    core_.set_appearance(appearance_now());
    core_.set_clipboard_reader([]() -> std::optional<std::string> {
      const QMimeData* data = QGuiApplication::clipboard()->mimeData();
      if (!data || !data->hasText()) return std::nullopt;
      return data->text().toStdString();
    });
    core_.set_folder_chooser(make_qt_folder_chooser(this));
  }

  WindowCore& core() { return core_; }

  // Builds a frame still owed to a window that has none yet, now rather than when the platform
  // first asks for paint: the platform maps the window meanwhile, and the first exposure then
  // only paints.
  void build_first_frame() {
    if (core_.full_build_pending()) build_and_damage();
  }

 protected:
  // Paints the part of the current frame Qt asks for (what the last frames damaged, or what was
  // exposed). Only a window without a frame builds one here: views changed since the last frame
  // wait for the frame already scheduled for them, or a flood of output would build and paint a
  // frame on every paint that its own damage asked for, far more often than the display shows.
  void paintEvent(QPaintEvent* e) override {
    if (core_.full_build_pending()) build_and_damage();
    prefault_new_backing_image();
    QPainter p(this);
    const QColor background = palette().color(QPalette::Window);
    for (const QRect& r : e->region()) p.fillRect(r, background);
    QRect area = e->region().boundingRect();
    renderer_.paint(p, core_,
                    Rect{static_cast<float>(area.x()), static_cast<float>(area.y()),
                         static_cast<float>(area.width()), static_cast<float>(area.height())});
    Qt::CursorShape shape = qt_cursor(core_.cursor());
    if (cursor().shape() != shape) setCursor(shape);
  }

  // A backing image Qt has just made (the first paint, a resize) is untouched memory that this
  // paint fills; one call makes it present at once rather than a fault per page as it fills.
  void prefault_new_backing_image() {
    QBackingStore* store = backingStore();
    QPaintDevice* device = store ? store->paintDevice() : nullptr;
    if (device == nullptr || device->devType() != QInternal::Image) return;
    const QImage& image = *static_cast<QImage*>(device);
    const uchar* bits = image.constBits();
    const auto size = static_cast<std::size_t>(image.sizeInBytes());
    if (bits == prefaulted_bits_ && size == prefaulted_size_) return;
    prefault_for_writing(bits, size);
    prefaulted_bits_ = bits;
    prefaulted_size_ = size;
  }

  void resizeEvent(QResizeEvent*) override {
    core_.set_content_size({static_cast<float>(width()), static_cast<float>(height())});
  }

  void changeEvent(QEvent* e) override {
    if (e->type() == QEvent::PaletteChange || e->type() == QEvent::ApplicationPaletteChange ||
        e->type() == QEvent::ThemeChange) {
      core_.set_appearance(appearance_now());
    }
    QWidget::changeEvent(e);
  }

  void mousePressEvent(QMouseEvent* e) override {
    QPointF pos = e->position();
    // A press is judged by its own time (the display server's, in ms): on a busy machine two
    // quick presses can be handled far apart. An event made without a time uses the handling
    // time instead.
    const uint64_t stamp =
        e->timestamp() != 0
            ? e->timestamp()
            : static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
    bool again =
        clicks_ > 0 && stamp >= last_press_ms_ &&
        stamp - last_press_ms_ < static_cast<uint64_t>(QApplication::doubleClickInterval()) &&
        (pos - last_pos_).manhattanLength() < 5;
    clicks_ = again ? clicks_ + 1 : 1;
    last_press_ms_ = stamp;
    last_pos_ = pos;
    core_.mouse_down({button_of(e->button()), point(pos), clicks_, modifiers_of(e->modifiers())});
  }

  void mouseDoubleClickEvent(QMouseEvent* e) override { mousePressEvent(e); }

  void mouseReleaseEvent(QMouseEvent* e) override {
    core_.mouse_up(
        {button_of(e->button()), point(e->position()), clicks_, modifiers_of(e->modifiers())});
  }

  void mouseMoveEvent(QMouseEvent* e) override {
    core_.mouse_move(point(e->position()), modifiers_of(e->modifiers()));
  }

  void leaveEvent(QEvent*) override { core_.mouse_move({-1e6f, -1e6f}, {}); }

  void wheelEvent(QWheelEvent* e) override {
    ScrollEvent s{point(e->position()), point(e->pixelDelta()), ScrollUnit::Pixels,
                  modifiers_of(e->modifiers())};
    if (e->pixelDelta().isNull()) {
      // A notch is 120 eighths of a degree and scrolls the platform's number of lines.
      QPointF lines = QPointF(e->angleDelta()) / 120.0 * QApplication::wheelScrollLines();
      s.delta = point(lines);
      s.unit = ScrollUnit::Lines;
    }
    core_.scroll(s);
  }

  void keyPressEvent(QKeyEvent* e) override {
    if (auto key = key_event_of(*e)) core_.key_down(*key);
  }

  // Dead keys, compose sequences and text services: the committed text goes to the element
  // taking text, then the pre-edit (possibly empty) replaces the one shown.
  void inputMethodEvent(QInputMethodEvent* e) override {
    if (!e->commitString().isEmpty()) {
      core_.text_input({e->commitString().toStdString()});
    }
    core_.set_preedit(e->preeditString().toStdString());
    e->accept();
  }

  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override {
    switch (query) {
      case Qt::ImEnabled:
        return core_.takes_text();
      case Qt::ImCursorRectangle: {
        std::optional<Rect> r = core_.text_caret_rect();
        if (!r) return QRect();
        return QRectF(r->x, r->y, r->width, r->height).toAlignedRect();
      }
      // The views edit at the end only and show the input method no text around the caret.
      case Qt::ImSurroundingText:
      case Qt::ImCurrentSelection:
        return QString();
      case Qt::ImCursorPosition:
      case Qt::ImAnchorPosition:
        return 0;
      default:
        return QWidget::inputMethodQuery(query);
    }
  }

  // Tab belongs to the views, not to Qt's focus chain.
  bool focusNextPrevChild(bool) override { return false; }

 private:
  // A frame is built as soon as the loop is free, unless it only redraws views (output into a
  // pane) and the last frame was built less than a display refresh ago: then it waits for the
  // rest of that refresh. A flood of output thus builds at most one frame per refresh, while a
  // lone change (an echoed key) and any change of the window's state (a key command, the first
  // frames) are drawn at once.
  void schedule_frame() {
    auto since = std::chrono::steady_clock::now() - last_frame_;
    auto interval = refresh_interval();
    if (core_.full_build_pending() || since >= interval) {
      if (frame_posted_) return;
      frame_timer_.stop();
      frame_posted_ = true;
      QMetaObject::invokeMethod(
          this, [this] { run_frame(); }, Qt::QueuedConnection);
    } else if (!frame_posted_ && !frame_timer_.isActive()) {
      frame_timer_.start(std::chrono::ceil<std::chrono::milliseconds>(interval - since));
    }
  }

  void run_frame() {
    frame_posted_ = false;
    frame_timer_.stop();
    build_and_damage();
  }

  // Builds what changed and hands the damaged rectangles to Qt, which paints only those.
  void build_and_damage() {
    last_frame_ = std::chrono::steady_clock::now();
    core_.update_frame();
    for (const Rect& r : core_.take_damage()) {
      QRectF exact(r.x, r.y, r.width, r.height);
      update(exact.toAlignedRect());
    }
    sync_input_method();
  }

  // Input methods are on exactly while the focused element takes text; a composition left
  // unfinished is dropped when the focus moves, and the candidates follow the caret.
  void sync_input_method() {
    QInputMethod* im = QGuiApplication::inputMethod();
    const bool takes = core_.takes_text();
    if (takes != testAttribute(Qt::WA_InputMethodEnabled)) {
      setAttribute(Qt::WA_InputMethodEnabled, takes);
      im->update(Qt::ImEnabled);
    }
    if (core_.focused() != im_focus_) {
      if (im_took_text_ || takes) im->reset();
      im_focus_ = core_.focused();
    }
    im_took_text_ = takes;
    std::optional<Rect> caret = takes ? core_.text_caret_rect() : std::nullopt;
    if (caret != im_caret_) {
      im_caret_ = caret;
      if (takes) im->update(Qt::ImCursorRectangle);
    }
  }

  std::chrono::steady_clock::duration refresh_interval() const {
    qreal hz = screen() ? screen()->refreshRate() : 60.0;
    if (hz < 20 || hz > 1000) hz = 60.0;
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(1.0 / hz));
  }

  static Point point(QPointF p) { return {static_cast<float>(p.x()), static_cast<float>(p.y())}; }

  WindowCore core_;
  const Renderer& renderer_;
  QTimer frame_timer_;
  bool frame_posted_ = false;  // a run_frame is queued on the loop
  std::chrono::steady_clock::time_point last_frame_{};
  int clicks_ = 0;
  // The backing image last made present, known by its memory.
  const uchar* prefaulted_bits_ = nullptr;
  std::size_t prefaulted_size_ = 0;
  // What the input method was last told: the focus, whether it took text, the caret.
  std::optional<FocusHandle> im_focus_;
  bool im_took_text_ = false;
  std::optional<Rect> im_caret_;
  uint64_t last_press_ms_ = 0;
  QPointF last_pos_;
};

// The platform Qt will load: -platform on the command line, else QT_QPA_PLATFORM; empty for the
// build's default.
std::string requested_platform(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::string_view(argv[i]) == "-platform") return argv[i + 1];
  }
  const char* env = std::getenv("QT_QPA_PLATFORM");
  return env ? env : "";
}

bool env_set(const char* name) {
  const char* v = std::getenv(name);
  return v && *v;
}

// Whether one of the platforms asked for (a ";"-separated list, or the default) can reach its
// display. Qt aborts the process when none can, so this is checked first.
bool platform_reachable(const std::string& platforms) {
  if (platforms.empty()) return env_set("DISPLAY") || env_set("WAYLAND_DISPLAY");
  size_t start = 0;
  while (start <= platforms.size()) {
    size_t end = platforms.find(';', start);
    if (end == std::string::npos) end = platforms.size();
    std::string_view name(platforms.data() + start, end - start);
    bool needs_x = name.starts_with("xcb");
    bool needs_wayland = name.starts_with("wayland");
    if (!needs_x && !needs_wayland) return true;  // offscreen, vnc, eglfs, …: no display asked
    if ((needs_x && env_set("DISPLAY")) || (needs_wayland && env_set("WAYLAND_DISPLAY"))) {
      return true;
    }
    start = end + 1;
  }
  return false;
}

// While Qt starts, a fatal platform failure ends the process with a one-line report instead of
// an abort.
QtMessageHandler previous_handler = nullptr;

void fatal_start_handler(QtMsgType type, const QMessageLogContext& context,
                         const QString& message) {
  if (type != QtFatalMsg) {
    if (previous_handler) previous_handler(type, context, message);
    return;
  }
  std::string text = message.toStdString();
  if (size_t nl = text.find('\n'); nl != std::string::npos) text.resize(nl);
  text = "error: the window system could not start: " + text + "\n";
  (void)!::write(STDERR_FILENO, text.data(), text.size());
  ::_exit(1);
}

}  // namespace qt_window

struct Application::Impl {
  std::unique_ptr<QApplication> qt;
  std::shared_ptr<qt_window::QtForegroundExecutor> foreground;
  std::shared_ptr<BackgroundExecutor> background;
  std::unique_ptr<App> app;
  std::unique_ptr<Renderer> renderer;
  std::unique_ptr<qt_window::NativeWindow> window;
};

Application::Application(int& argc, char** argv) : impl_(std::make_unique<Impl>()) {
  if (session_bus_would_autolaunch(process_session_bus_env(),
                                   qt_window::requested_platform(argc, argv))) {
    refuse_session_bus_autolaunch();
  }
  impl_->qt = std::make_unique<QApplication>(argc, argv);
  impl_->foreground = std::make_shared<qt_window::QtForegroundExecutor>(impl_->qt.get());
  impl_->background = std::make_shared<BackgroundExecutor>();
  impl_->app = std::make_unique<App>(impl_->foreground, impl_->background);
  impl_->renderer = std::make_unique<Renderer>();
  impl_->renderer->decode_files_with(
      {.spawn = [background = impl_->background](Task job) { background->spawn(std::move(job)); },
       .foreground = impl_->foreground,
       .ready =
           [this](const std::string& path) {
             if (impl_->window) impl_->window->core().repaint_file_image(path);
           }});
  impl_->app->set_frame_callback([this](const std::vector<uint64_t>& notified) {
    if (impl_->window) impl_->window->core().refresh_views(notified);
  });
}

std::expected<std::unique_ptr<Application>, std::string> Application::create(int& argc,
                                                                             char** argv) {
  if (!qt_window::platform_reachable(qt_window::requested_platform(argc, argv))) {
    return std::unexpected(std::string("no display to open the window on (DISPLAY is not set)"));
  }
  qt_window::previous_handler = qInstallMessageHandler(qt_window::fatal_start_handler);
  auto app = std::make_unique<Application>(argc, argv);
  qInstallMessageHandler(qt_window::previous_handler);
  return app;
}

Application::~Application() {
  impl_->foreground->detach();
  // A decode still running uses Qt's image readers, which go with the Qt application; decodes
  // are short and bounded in size.
  impl_->renderer->wait_for_decodes(std::chrono::seconds(5));
  impl_->window.reset();
  impl_->app.reset();
  impl_->renderer.reset();
  impl_->qt.reset();
}

App& Application::app() { return *impl_->app; }
Renderer& Application::renderer() { return *impl_->renderer; }

void Application::set_asset_source(std::shared_ptr<const AssetSource> assets) {
  impl_->renderer->set_assets(std::move(assets));
}

int Application::run(std::function<void(Application&)> on_start) {
  QTimer::singleShot(0, impl_->qt.get(), [this, start = std::move(on_start)] {
    start(*this);
    if (impl_->window) impl_->window->build_first_frame();
  });
  return QApplication::exec();
}

void Application::quit() { QCoreApplication::quit(); }

void Application::activate() {
  if (!impl_->window) return;
  impl_->window->raise();
  impl_->window->activateWindow();
}

std::expected<WindowCore*, std::string> Application::open_window(
    const WindowOptions& options, const std::function<void(WindowCore&)>& build) {
  auto w = std::make_unique<qt_window::NativeWindow>(*impl_->renderer);
  w->setWindowTitle(QString::fromStdString(options.title));
  w->resize(static_cast<int>(options.size.width), static_cast<int>(options.size.height));
  w->core().set_content_size(options.size);
  if (options.centered) {
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
      QRect area = screen->availableGeometry();
      w->move(area.center() - w->rect().center());
    }
  }
  build(w->core());
  impl_->window = std::move(w);
  if (options.show) impl_->window->show();
  impl_->window->winId();  // makes the platform window now, so a failure shows here
  QWindow* handle = impl_->window->windowHandle();
  if (!handle || !handle->handle()) {
    impl_->window.reset();
    return std::unexpected(std::string("the window system could not open the window"));
  }
  if (options.focus) {
    impl_->window->activateWindow();
    impl_->window->setFocus();
  }
  return &impl_->window->core();
}

WindowCore* Application::window() { return impl_->window ? &impl_->window->core() : nullptr; }

Appearance Application::system_appearance() const { return qt_window::appearance_now(); }

}  // namespace wexl::ui
