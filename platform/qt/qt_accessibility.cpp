#include "platform/qt/qt_accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QWidget>

#include <unordered_map>

namespace platform::qt {
namespace {

const char* const ROLE_PROPERTY = "firmcastAccessibleRole";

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

// While Qt's own interface of this object is being made.
QObject* g_plainInterfaceOf = nullptr;

QAccessibleInterface* Factory(const QString& className, QObject* object) {
  if (object == nullptr || !object->isWidgetType() || object == g_plainInterfaceOf) return nullptr;
  if (className != QLatin1String(object->metaObject()->className())) return nullptr;  // asked once, most derived
  auto* widget = static_cast<QWidget*>(object);
  if (IsDialogWindow(widget)) {
    auto role = static_cast<QAccessible::Role>(widget->property(ROLE_PROPERTY).toInt());
    return new QAccessibleWidget(widget, role);  // name: the title; description: accessibleDescription
  }
  if (!IsDialogWindow(widget->parentWidget())) return nullptr;
  QObject* outer = g_plainInterfaceOf;
  g_plainInterfaceOf = object;
  QAccessibleInterface* inner = QAccessible::queryAccessibleInterface(object);
  g_plainInterfaceOf = outer;
  if (inner == nullptr) return nullptr;
  return new LabelledAccessible(inner, QAccessible::uniqueId(inner));
}

}  // namespace

void InstallAccessibility() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  QAccessible::installFactory(&Factory);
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

void MarkDialogWindow(QWidget* window, bool alert, const QString& description) {
  window->setProperty(ROLE_PROPERTY, static_cast<int>(alert ? QAccessible::AlertMessage : QAccessible::Dialog));
  if (alert) window->setAccessibleDescription(description);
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
