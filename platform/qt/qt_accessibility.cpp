#include "platform/qt/qt_accessibility.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QAccessibleWidget>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QElapsedTimer>
#include <QPointer>
#include <QProgressBar>
#include <QStyle>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <unordered_map>
#include <vector>

namespace platform::qt {
namespace {

const char* const ROLE_PROPERTY = "firmcastAccessibleRole";
// The announcer objects of a window: a status bar holding a notification.
const char* const ANNOUNCER_NAME = "firmcastAnnouncer";
const char* const ANNOUNCEMENT_PROPERTY = "firmcastAnnouncement";
constexpr qsizetype KEPT_ANNOUNCEMENTS = 8;

// control -> the label that names it.
std::unordered_map<QWidget*, QPointer<QWidget>>& Labels() {
  static std::unordered_map<QWidget*, QPointer<QWidget>> labels;
  return labels;
}

QString LabellerText(const QWidget* labeller) {
  if (const auto* label = qobject_cast<const QLabel*>(labeller)) return label->text();  // shown without "&"
  if (const auto* group = qobject_cast<const QGroupBox*>(labeller)) return StripMnemonic(group->title());
  return QString();
}

bool IsDialogWindow(const QWidget* widget) { return widget != nullptr && widget->property(ROLE_PROPERTY).isValid(); }

// A control of one of our dialogs: Qt's own interface for it, with the
// label relations added. Qt's interface stays the one that answers
// everything else (text, value, actions, states).
class LabelledAccessible final : public QAccessibleInterface {
 public:
  LabelledAccessible(QAccessibleInterface* inner, QAccessible::Id innerId) : m_inner(inner), m_innerId(innerId) {}
  ~LabelledAccessible() override {
    // Qt's interface lives in Qt's cache under an id of its own; it goes
    // with this one (at exit the cache deletes both itself).
    if (QCoreApplication::instance() != nullptr) QAccessible::deleteAccessibleInterface(m_innerId);
  }

  bool isValid() const override { return m_inner->isValid(); }
  QObject* object() const override { return m_inner->object(); }
  QWindow* window() const override { return m_inner->window(); }
  QList<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(
      QAccessible::Relation match = QAccessible::AllRelations) const override {
    auto rels = m_inner->relations(match);
    const QObject* self = object();
    if (self == nullptr) return rels;
    for (const auto& [control, labeller] : Labels()) {
      if (!labeller) continue;
      if ((match & QAccessible::Label) && control == self) {
        if (QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(labeller.data()))
          rels.append(qMakePair(iface, QAccessible::Label));
      }
      if ((match & QAccessible::Labelled) && labeller.data() == self) {
        if (QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(control))
          rels.append(qMakePair(iface, QAccessible::Labelled));
      }
    }
    return rels;
  }
  QAccessibleInterface* focusChild() const override { return m_inner->focusChild(); }
  QAccessibleInterface* childAt(int x, int y) const override { return m_inner->childAt(x, y); }
  QAccessibleInterface* parent() const override { return m_inner->parent(); }
  QAccessibleInterface* child(int index) const override { return m_inner->child(index); }
  int childCount() const override { return m_inner->childCount(); }
  int indexOfChild(const QAccessibleInterface* child) const override { return m_inner->indexOfChild(child); }
  // The label's text names the control; Qt names a combo box on Linux by
  // its current text (which stays its value).
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name)
      if (auto* widget = qobject_cast<QWidget*>(object()); widget != nullptr && !widget->accessibleName().isEmpty())
        return widget->accessibleName();
    return m_inner->text(t);
  }
  void setText(QAccessible::Text t, const QString& text) override { m_inner->setText(t, text); }
  QRect rect() const override { return m_inner->rect(); }
  QAccessible::Role role() const override { return m_inner->role(); }
  QAccessible::State state() const override { return m_inner->state(); }
  QColor foregroundColor() const override { return m_inner->foregroundColor(); }
  QColor backgroundColor() const override { return m_inner->backgroundColor(); }
  void* interface_cast(QAccessible::InterfaceType type) override { return m_inner->interface_cast(type); }
  void virtual_hook(int id, void* data) override { m_inner->virtual_hook(id, data); }

 private:
  QAccessibleInterface* m_inner;
  QAccessible::Id m_innerId;
};

// The status bar and the notifications in it that carry a window's
// announcements. They are plain objects, not widgets: nothing is shown, and
// the window's own children (its controls) stay what they are. A reader
// sees the status bar as a part of the application, beside the window, so
// that it speaks a notification without the window's title before it.
// Each announcement is a notification of its own: a reader drops an event
// that a newer one of the same object follows, and status texts come in
// quick succession.
class AnnouncerAccessible final : public QAccessibleObject {
 public:
  explicit AnnouncerAccessible(QObject* object) : QAccessibleObject(object) {}

  QWindow* window() const override {
    auto* widget = qobject_cast<QWidget*>(Window());
    return widget != nullptr ? widget->windowHandle() : nullptr;
  }
  QAccessibleInterface* parent() const override {
    if (object() == nullptr) return nullptr;
    if (role() == QAccessible::StatusBar) return QAccessible::queryAccessibleInterface(qApp);
    return QAccessible::queryAccessibleInterface(object()->parent());
  }
  int childCount() const override { return static_cast<int>(Notes().size()); }
  QAccessibleInterface* child(int index) const override {
    QObjectList notes = Notes();
    return index >= 0 && index < notes.size() ? QAccessible::queryAccessibleInterface(notes[index]) : nullptr;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    return child != nullptr ? static_cast<int>(Notes().indexOf(child->object())) : -1;
  }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QString text(QAccessible::Text t) const override {
    return t == QAccessible::Name && object() != nullptr ? object()->property(ANNOUNCEMENT_PROPERTY).toString()
                                                         : QString();
  }
  QAccessible::Role role() const override {
    return static_cast<QAccessible::Role>(object()->property(ROLE_PROPERTY).toInt());
  }
  QAccessible::State state() const override { return {}; }

 private:
  QObject* Window() const {
    QObject* up = object();
    while (up != nullptr && !up->isWidgetType()) up = up->parent();
    return up;
  }
  QObjectList Notes() const { return object() != nullptr ? object()->children() : QObjectList(); }
};

// While Qt's own interface of this object is being made.
QObject* s_pPlainInterfaceOf = nullptr;

QAccessibleInterface* Factory(const QString& className, QObject* object) {
  if (object == nullptr || object == s_pPlainInterfaceOf) return nullptr;
  if (className != QLatin1String(object->metaObject()->className())) return nullptr;  // asked once, most derived
  if (!object->isWidgetType())
    return object->property(ANNOUNCEMENT_PROPERTY).isValid() ? new AnnouncerAccessible(object) : nullptr;
  auto* widget = static_cast<QWidget*>(object);
  if (IsDialogWindow(widget)) {
    auto role = static_cast<QAccessible::Role>(widget->property(ROLE_PROPERTY).toInt());
    return new QAccessibleWidget(widget, role);  // name: the title; description: accessibleDescription
  }
  if (!IsDialogWindow(widget->parentWidget())) return nullptr;
  QObject* outer = s_pPlainInterfaceOf;
  s_pPlainInterfaceOf = object;
  QAccessibleInterface* inner = QAccessible::queryAccessibleInterface(object);
  s_pPlainInterfaceOf = outer;
  if (inner == nullptr) return nullptr;
  return new LabelledAccessible(inner, QAccessible::uniqueId(inner));
}


// --- what reaches the bus ----------------------------------------------------

void UpdateHandler(QAccessibleEvent* event);

// Hands event to Qt's bridge (the platform's accessibility).
void Forward(QAccessibleEvent* event) {
  QAccessible::installUpdateHandler(nullptr);
  QAccessible::updateAccessibility(event);
  QAccessible::installUpdateHandler(&UpdateHandler);
}

QWidget* ControlOf(QAccessibleEvent* event) {
  QObject* object = event->object();
  if (object == nullptr && event->accessibleInterface() != nullptr) object = event->accessibleInterface()->object();
  if (object == nullptr || !object->isWidgetType()) return nullptr;
  auto* widget = static_cast<QWidget*>(object);
  return IsDialogWindow(widget->parentWidget()) ? widget : nullptr;
}

QString Masked(QLineEdit* edit, qsizetype length) {
  auto mask = static_cast<char16_t>(edit->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, edit));
  return QString(length, QChar(mask == 0 ? u'*' : mask));
}

// A password field's text changes, with each character replaced by the
// mask; false for other events.
bool ForwardMasked(QAccessibleEvent* event) {
  auto* edit = qobject_cast<QLineEdit*>(ControlOf(event));
  if (edit == nullptr || edit->echoMode() == QLineEdit::Normal) return false;
  switch (event->type()) {
    case QAccessible::TextInserted: {
      auto* change = static_cast<QAccessibleTextInsertEvent*>(event);
      QAccessibleTextInsertEvent masked(edit, change->changePosition(), Masked(edit, change->textInserted().size()));
      Forward(&masked);
      return true;
    }
    case QAccessible::TextRemoved: {
      auto* change = static_cast<QAccessibleTextRemoveEvent*>(event);
      QAccessibleTextRemoveEvent masked(edit, change->changePosition(), Masked(edit, change->textRemoved().size()));
      Forward(&masked);
      return true;
    }
    case QAccessible::TextUpdated: {
      auto* change = static_cast<QAccessibleTextUpdateEvent*>(event);
      QAccessibleTextUpdateEvent masked(edit, change->changePosition(), Masked(edit, change->textRemoved().size()),
                                        Masked(edit, change->textInserted().size()));
      Forward(&masked);
      return true;
    }
    case QAccessible::ValueChanged:
      return true;  // the value of a password field is nobody's business
    default:
      return false;
  }
}

// Qt reports a line edit's caret and selection as it takes the focus, before
// the focus itself; a reader then follows the caret to the field and finds
// the focus already there, and names nothing. Those events wait for the
// focus event of their field.
QPointer<QObject> g_focusReported;
std::vector<std::unique_ptr<QAccessibleEvent>> g_waitingForFocus;

bool HoldUntilFocus(QAccessibleEvent* event) {
  if (event->type() != QAccessible::TextCaretMoved && event->type() != QAccessible::TextSelectionChanged) return false;
  auto* edit = qobject_cast<QLineEdit*>(ControlOf(event));
  if (edit == nullptr || !edit->hasFocus() || g_focusReported.data() == edit) return false;
  if (event->type() == QAccessible::TextCaretMoved) {
    g_waitingForFocus.push_back(std::make_unique<QAccessibleTextCursorEvent>(
        edit, static_cast<QAccessibleTextCursorEvent*>(event)->cursorPosition()));
  } else {
    auto* selection = static_cast<QAccessibleTextSelectionEvent*>(event);
    auto copy = std::make_unique<QAccessibleTextSelectionEvent>(edit, selection->selectionStart(),
                                                                selection->selectionEnd());
    copy->setCursorPosition(selection->cursorPosition());
    g_waitingForFocus.push_back(std::move(copy));
  }
  return true;
}

// While a file is sent, the program changes its progress bar a hundred
// times in a few seconds, and starting a run rewrites the address field's
// list. Orca 43 drops the events it finds in a queue of more than fifty
// (EventManager._processDuringFlood: a notification's "showing" among
// them), so a status spoken at that moment would be lost. So a progress
// bar's value goes out when it has moved by a tenth of its range (its
// first and last values always), and a text field without the focus (the
// percentage, the address field's list) reports no caret or selection and
// its text changes at most every QUIET_EVENT_MS, as one change from the
// text last sent to the text now. The latest state always goes out once
// things stop moving. Status lines send every change of their text.
constexpr int QUIET_EVENT_MS = 250;
const char* const STATUS_LINE_PROPERTY = "firmcastStatusLine";

constexpr int PROGRESS_STEPS = 10;

struct Throttled {
  QElapsedTimer sent;
  int value = 0;  // a progress bar: the value last sent
  QString text;  // a text field: the text last sent
  bool waiting = false;
};
std::unordered_map<const QObject*, Throttled>& ThrottledControls() {
  static std::unordered_map<const QObject*, Throttled> controls;
  return controls;
}

Throttled& ThrottleOf(QWidget* widget) {
  auto& all = ThrottledControls();
  auto it = all.find(widget);
  if (it != all.end()) return it->second;
  QObject::connect(widget, &QObject::destroyed, [widget] { ThrottledControls().erase(widget); });
  return all[widget];
}

// The state of widget now, as one event.
void SendNow(QWidget* widget) {
  Throttled& throttle = ThrottleOf(widget);
  throttle.sent.start();
  throttle.waiting = false;
  if (auto* bar = qobject_cast<QProgressBar*>(widget)) {
    throttle.value = bar->value();
    QAccessibleValueChangeEvent value(bar, bar->value());
    Forward(&value);
  } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
    if (edit->text() == throttle.text) return;
    QAccessibleTextUpdateEvent update(edit, 0, throttle.text, edit->text());
    throttle.text = edit->text();
    Forward(&update);
  }
}

void SendLater(QWidget* widget) {
  Throttled& throttle = ThrottleOf(widget);
  if (throttle.waiting) return;
  throttle.waiting = true;
  int wait = throttle.sent.isValid() ? std::max(0, QUIET_EVENT_MS - static_cast<int>(throttle.sent.elapsed())) : 0;
  QPointer<QWidget> later(widget);
  QTimer::singleShot(wait, widget, [later] {
    if (later && ThrottleOf(later.data()).waiting) SendNow(later.data());
  });
}

// A text field without the focus (not a password's, not a status line).
QLineEdit* QuietField(QAccessibleEvent* event) {
  QObject* object = event->object();
  if (object == nullptr && event->accessibleInterface() != nullptr) object = event->accessibleInterface()->object();
  auto* edit = qobject_cast<QLineEdit*>(object);
  if (edit == nullptr || edit->hasFocus() || edit->echoMode() != QLineEdit::Normal) return nullptr;
  if (!IsDialogWindow(edit->window()) || edit->property(STATUS_LINE_PROPERTY).toBool()) return nullptr;
  return edit;
}

bool Throttle(QAccessibleEvent* event) {
  switch (event->type()) {
    case QAccessible::ValueChanged: {
      auto* bar = qobject_cast<QProgressBar*>(ControlOf(event));
      if (bar == nullptr) return false;
      Throttled& throttle = ThrottleOf(bar);
      bool end = bar->value() == bar->minimum() || bar->value() == bar->maximum();
      qint64 range = std::max<qint64>(1, qint64(bar->maximum()) - bar->minimum());
      bool step = std::abs(qint64(bar->value()) - throttle.value) * PROGRESS_STEPS >= range;
      if (end || step || !throttle.sent.isValid()) {
        SendNow(bar);
      } else {
        SendLater(bar);
      }
      return true;
    }
    case QAccessible::TextInserted:
    case QAccessible::TextRemoved:
    case QAccessible::TextUpdated: {
      QLineEdit* edit = QuietField(event);
      if (edit == nullptr) return false;
      Throttled& throttle = ThrottleOf(edit);
      if (!throttle.sent.isValid() || throttle.sent.elapsed() >= QUIET_EVENT_MS) {
        SendNow(edit);
      } else {
        SendLater(edit);
      }
      return true;
    }
    case QAccessible::TextCaretMoved:
    case QAccessible::TextSelectionChanged:
      return QuietField(event) != nullptr;
    default:
      return false;
  }
}

void UpdateHandler(QAccessibleEvent* event) {
  if (ForwardMasked(event) || HoldUntilFocus(event) || Throttle(event)) return;
  Forward(event);
  if (event->type() != QAccessible::Focus) return;
  QObject* focused = event->object() != nullptr ? event->object()
                     : event->accessibleInterface() != nullptr ? event->accessibleInterface()->object()
                                                               : nullptr;
  g_focusReported = focused;
  auto waiting = std::move(g_waitingForFocus);
  g_waitingForFocus.clear();
  for (auto& held : waiting)
    if (held->object() == focused) Forward(held.get());
}

}  // namespace

void InstallAccessibility() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  QAccessible::installFactory(&Factory);
  QAccessible::installUpdateHandler(&UpdateHandler);
}

QString StripMnemonic(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] == QLatin1Char('&') && i + 1 < text.size()) ++i;
    out += text[i];
  }
  return out;
}

void MarkStatusLine(QWidget* control) { control->setProperty(STATUS_LINE_PROPERTY, true); }

void MarkDialogWindow(QWidget* window, bool alert) {
  window->setProperty(ROLE_PROPERTY, static_cast<int>(alert ? QAccessible::AlertMessage : QAccessible::Dialog));
}

void Announce(QWidget* window, const QString& text) {
  if (window == nullptr || text.isEmpty()) return;
  auto* bar = window->findChild<QObject*>(QLatin1String(ANNOUNCER_NAME), Qt::FindDirectChildrenOnly);
  if (bar == nullptr) {
    bar = new QObject(window);
    bar->setObjectName(QLatin1String(ANNOUNCER_NAME));
    bar->setProperty(ROLE_PROPERTY, static_cast<int>(QAccessible::StatusBar));
    bar->setProperty(ANNOUNCEMENT_PROPERTY, QString());
  }
  // The last few stay, for a reader still busy with them.
  while (bar->children().size() >= KEPT_ANNOUNCEMENTS) delete bar->children().first();
  auto* note = new QObject(bar);
  note->setProperty(ROLE_PROPERTY, static_cast<int>(QAccessible::Notification));
  note->setProperty(ANNOUNCEMENT_PROPERTY, text);
  QAccessibleEvent shown(note, QAccessible::ObjectShow);
  QAccessible::updateAccessibility(&shown);
}

void SetLabelledBy(QWidget* control, QWidget* labeller) {
  if (control == nullptr || labeller == nullptr) return;
  if (Labels().count(control) == 0)
    QObject::connect(control, &QObject::destroyed, [control] { Labels().erase(control); });
  Labels()[control] = labeller;
  control->setAccessibleName(LabellerText(labeller));
}

void LabelTextChanged(QWidget* labeller) {
  for (const auto& [control, label] : Labels())
    if (label.data() == labeller) control->setAccessibleName(LabellerText(labeller));
}

}  // namespace platform::qt
