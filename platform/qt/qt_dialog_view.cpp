/*
 * Shows a CDialog as a Qt window and keeps the two in step, with the dialog as owner of the state.
 * Create builds one widget per control, and from then on ControlChanged copies what changed in a
 * control into its widget. Input goes the long way round: eventFilter holds back keys and left
 * clicks, PostInput stores a copy and posts a Windows-style message, and DeliverInput replays the
 * copy to the widget when that message is handled. Only then do the widget's signals report the
 * edit or click to the control. Create has to run before Show, and Destroy drops the window
 * together with the maps that refer to its widgets.
 */
#include "platform/qt/qt_dialog_view.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QTimer>

#include "platform/control_labels.h"
#include "platform/dialog.h"
#include "platform/dialog_input.h"
#include "platform/message_box.h"
#include "platform/message_loop.h"
#include "platform/qt/qt_accessibility.h"
#include "platform/qt/qt_group_box.h"
#include "platform/resources.h"
#include "platform/sjis_text.h"

namespace platform::qt {
namespace {

// Finds the view of a dialog by the dialog's address. The constructor adds the entry and the
// destructor erases it, so an entry never outlives its view.
std::unordered_map<const CDialog*, QtDialogView*>& Views() {
  static std::unordered_map<const CDialog*, QtDialogView*> views;
  return views;
}

// Number of the next stored event, shared by all views. It starts at 1 because DeliverInput takes
// token 0 to mean that no Qt event belongs to the message.
std::uint32_t g_nextToken = 1;
constexpr std::size_t MAX_STORED_EVENTS = 512;
// How long the texts of one change of the dialog take to settle (the focus
// it moves included) before they are spoken; the burst of events that
// starting a run sends a reader has passed by then.
constexpr int STATUS_SETTLES_MS = 400;
// How long after Esc (or Alt+ the Cancel button's mnemonic) a dialog that
// is still open counts as having refused to close.
constexpr int CLOSE_REFUSED_AFTER_MS = 300;

// The dialog's texts are Shift-JIS; they pass through UTF-8 on the way to a QString. Texts typed
// by the user go back to the controls as UTF-8.
QString ToQt(const std::string& sjis) { return QString::fromStdString(SjisToUtf8(sjis)); }

// Static texts show "&X" as an underlined X in Windows; Qt labels without a
// buddy would show the "&", so it is taken out ("&&" stays one "&").
QString LabelText(const std::string& sjis) { return StripMnemonic(ToQt(sjis)); }

// The dialog's window: a close request becomes WM_CLOSE in the queue.
class DialogWindow final : public QWidget {
 public:
  // The window has no Qt parent, so nothing in Qt deletes it along with another widget; the view
  // does that in Destroy or its destructor.
  DialogWindow(CDialog& dialog, Qt::WindowFlags flags) : QWidget(nullptr, flags), m_dialog(dialog) {}

 protected:
  // The event is ignored so that Qt leaves the window open: whether it closes is up to the dialog
  // when it handles WM_CLOSE. Without a window handle the request is dropped.
  void closeEvent(QCloseEvent* event) override {
    event->ignore();
    if (m_dialog.GetSafeHwnd() != 0) ::PostMessage(m_dialog.GetSafeHwnd(), WM_CLOSE, 0, 0);
  }

 private:
  CDialog& m_dialog;
};

// Letters and digits become their ASCII codes, letters as capitals whatever the Shift state: Key_C
// gives 'C' (0x43). Shift+Tab arrives from Qt as Key_Backtab and becomes VK_TAB here; PostInput
// adds the Shift flag for it.
UINT VirtualKeyOf(const QKeyEvent& key) {
  int k = key.key();
  if (k >= Qt::Key_A && k <= Qt::Key_Z) return static_cast<UINT>(k - Qt::Key_A + 'A');
  if (k >= Qt::Key_0 && k <= Qt::Key_9) return static_cast<UINT>(k - Qt::Key_0 + '0');
  switch (k) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return VK_RETURN;
    case Qt::Key_Escape:
      return VK_ESCAPE;
    case Qt::Key_Space:
      return VK_SPACE;
    case Qt::Key_Backspace:
      return VK_BACK;
    case Qt::Key_Delete:
      return VK_DELETE;
    case Qt::Key_Left:
      return VK_LEFT;
    case Qt::Key_Right:
      return VK_RIGHT;
    case Qt::Key_Up:
      return VK_UP;
    case Qt::Key_Down:
      return VK_DOWN;
    case Qt::Key_Home:
      return VK_HOME;
    case Qt::Key_End:
      return VK_END;
    case Qt::Key_F4:
      return VK_F4;
    case Qt::Key_Shift:
      return VK_SHIFT;
    case Qt::Key_Control:
      return VK_CONTROL;
    case Qt::Key_Alt:
      return VK_MENU;
    default:
      return VK_PACKET;  // a character (or a key the dialogs do not look at)
  }
}

// Takes the image whose size is nearest to the wanted one; on a tie the earlier one stays. For
// size 32 with images of 16 and 48, both are 16 away and the first listed wins. With no image, or
// one that does not load, the pixmap is null, which BuildControl checks before it resizes the
// control.
QPixmap IconPixmap(HICON icon, int size) {
  if (icon == IDI_WARNING) return QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(size, size);
  const auto& images = FindIcon(icon);
  const IconImage* best = nullptr;
  for (const IconImage& image : images)
    if (best == nullptr || std::abs(image.size - size) < std::abs(best->size - size)) best = &image;
  QPixmap pixmap;
  if (best != nullptr) pixmap.loadFromData(best->png, static_cast<uint>(best->pngSize), "PNG");
  return pixmap;
}

// Connects a line edit's typed changes to its control. Without horizontal
// scrolling the field takes only what fits in it: a change that would not
// fit is undone (with a beep) and not reported.
void ConnectTyping(QObject* context, QLineEdit* edit, CDialogControl& control, bool scrolls) {
  // textEdited comes from the user's edits and not from setText, so texts the program writes do
  // not come back as typing. The control is captured by reference and has to live as long as the
  // connection.
  QObject::connect(edit, &QLineEdit::textEdited, context, [edit, &control, scrolls](const QString& text) {
    if (!scrolls) {
      // With a contents width of 100 pixels and no text margins the room is 96: a text 96 wide is
      // accepted, one of 97 is undone.
      int room = edit->contentsRect().width() - edit->textMargins().left() - edit->textMargins().right() - 4;
      if (edit->fontMetrics().horizontalAdvance(text) > room) {
        QSignalBlocker block(edit);
        // The control has not been told of the change yet, so its text is still the one from
        // before the keystroke.
        edit->setText(ToQt(control.GetText()));
        QApplication::beep();
        return;
      }
    }
    control.UserEditedText(text.toStdString());
  });
}

}  // namespace

QtDialogView::QtDialogView(CDialog& dialog) : m_dialog(dialog) { Views()[&dialog] = this; }

// The entry goes first, so Find no longer returns this view while its window is being deleted.
// After Destroy the pointer is null and the delete does nothing.
QtDialogView::~QtDialogView() {
  Views().erase(&m_dialog);
  delete m_window.data();
}

QtDialogView* QtDialogView::Find(const CDialog& dialog) {
  auto it = Views().find(&dialog);
  return it == Views().end() ? nullptr : it->second;
}

// Null when the dialog has no control with this id, or when no widget has been built for it.
QWidget* QtDialogView::WidgetOf(int controlId) const {
  CDialogControl* control = m_dialog.GetDlgItem(controlId);
  if (control == nullptr) return nullptr;
  auto it = m_widgets.find(control);
  return it == m_widgets.end() ? nullptr : it->second.data();
}

// The order matters: the window is marked for accessibility before it has controls, the font gives
// the base units, and the units give the size of the window and of each control. Labels are linked
// last, when both ends of each link exist.
void QtDialogView::Create() {
  const DialogTemplate& tmpl = m_dialog.Template();
  bool systemMenu = (tmpl.style & WS_SYSMENU) != 0;
  bool appWindow = (tmpl.exStyle & WS_EX_APPWINDOW) != 0;
  // CustomizeWindowHint turns off Qt's default title bar buttons, so a dialog without WS_SYSMENU
  // gets a title but no close button.
  Qt::WindowFlags flags = (appWindow ? Qt::Window : Qt::Dialog) | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
  if (systemMenu) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  m_window = new DialogWindow(m_dialog, flags);
  bool box = IsMessageBoxTemplate(tmpl);
  MarkDialogWindow(m_window, box);
  m_window->setWindowModality(Qt::ApplicationModal);
  m_font = DialogFont(tmpl);
  m_window->setFont(m_font);
  // Template coordinates are dialog units, which scale with the font. BuildControl uses the same
  // m_units and m_font, so both are set before the first control is built.
  m_units = BaseUnitsFor(m_font);
  QRect client = m_units.ToPixels(0, 0, tmpl.cx, tmpl.cy);
  m_window->setFixedSize(client.size());
  m_window->setWindowTitle(ToQt(m_dialog.Template().caption));
  m_window->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(m_window.data(), &QWidget::customContextMenuRequested, this,
          [this](const QPoint& pos) { ShowSystemMenu(m_window->mapToGlobal(pos)); });
  // No control is given, so input that reaches the window itself is posted to the dialog's own
  // handle.
  Watch(m_window, nullptr);

  for (const auto& control : m_dialog.Controls()) BuildControl(*control);
  // Group boxes lie under the controls they frame.
  for (const auto& [control, widget] : m_widgets)
    if (control->Kind() == ControlKind::GROUP_BOX && widget) widget->lower();
  // LabelOf works with positions in the template, and those positions index Controls() here: the
  // two lists have to keep the same order.
  const auto& controls = m_dialog.Controls();
  for (std::size_t i = 0; i < controls.size(); ++i)
    if (auto label = LabelOf(tmpl, i)) SetLabelledBy(m_widgets[controls[i].get()], m_widgets[controls[*label].get()]);
}

// Makes the widget for one control, places it, registers it and then fills it through PushAll.
// Texts and states are not set in the switch, so the first filling and later changes share the
// code in ControlChanged.
void QtDialogView::BuildControl(CDialogControl& control) {
  const ControlTemplate& t = control.Template();
  QWidget* widget = nullptr;
  QRect rect = m_units.ToPixels(t.x, t.y, t.cx, t.cy);
  DWORD style = control.GetStyle();
  switch (t.kind) {
    case ControlKind::LABEL: {
      auto* label = new QLabel(m_window);
      label->setWordWrap(true);
      label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
      label->setTextFormat(Qt::PlainText);
      widget = label;
      break;
    }
    case ControlKind::ICON: {
      // The picture is set once here; ControlChanged leaves the text of an icon's QLabel alone,
      // since setting a text would remove the pixmap.
      auto* label = new QLabel(m_window);
      QPixmap pixmap = IconPixmap(t.iconId, 32);
      label->setPixmap(pixmap);
      label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
      // Like a static icon control, the control takes the icon's size.
      if (!pixmap.isNull()) rect.setSize(pixmap.deviceIndependentSize().toSize());
      widget = label;
      break;
    }
    case ControlKind::EDIT:
      if (style & ES_MULTILINE) {
        auto* edit = new QPlainTextEdit(m_window);
        edit->setReadOnly((style & ES_READONLY) != 0);
        edit->setFrameShape((style & WS_BORDER) ? QFrame::StyledPanel : QFrame::NoFrame);
        edit->setVerticalScrollBarPolicy((style & WS_VSCROLL) ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
        edit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        edit->document()->setDocumentMargin(2);
        if (style & ES_READONLY) {
          QPalette palette = edit->palette();
          palette.setColor(QPalette::Base, palette.color(QPalette::Window));
          edit->setPalette(palette);
        }
        // In a scrolling widget the mouse events arrive at the viewport and the keys at the edit
        // itself, so both are watched for the same control.
        Watch(edit->viewport(), &control);
        widget = edit;
      } else {
        auto* edit = new QLineEdit(m_window);
        edit->setFrame((style & WS_BORDER) != 0);
        edit->setReadOnly((style & ES_READONLY) != 0);
        if (style & ES_PASSWORD) edit->setEchoMode(QLineEdit::Password);
        // Without a border the text sits at the top, in line with a label
        // placed beside it.
        Qt::Alignment vertical = (style & WS_BORDER) ? Qt::AlignVCenter : Qt::AlignTop;
        edit->setAlignment(((style & ES_RIGHT) ? Qt::AlignRight : Qt::AlignLeft) | vertical);
        if (style & ES_READONLY) {
          QPalette palette = edit->palette();
          palette.setColor(QPalette::Base, palette.color(QPalette::Window));
          edit->setPalette(palette);
        }
        // Without WS_TABSTOP the field is left out of Tab order but can still be clicked into, for
        // instance to select and copy its text.
        if ((style & WS_TABSTOP) == 0) edit->setFocusPolicy(Qt::ClickFocus);
        ConnectTyping(this, edit, control, (style & ES_AUTOHSCROLL) != 0);
        widget = edit;
      }
      break;
    case ControlKind::PUSH_BUTTON: {
      auto* button = new QPushButton(m_window);
      // Qt would otherwise make a button the default as soon as it has the focus. Here the
      // dialog's default id decides, through CHANGE_DEFAULT.
      button->setAutoDefault(false);
      connect(button, &QPushButton::clicked, this, [&control] { control.UserClicked(); });
      widget = button;
      break;
    }
    case ControlKind::CHECK_BOX: {
      auto* box = new QCheckBox(m_window);
      // clicked is not emitted by setChecked, so a check mark set by the program is not reported
      // as a click of the user.
      connect(box, &QCheckBox::clicked, this, [&control] { control.UserClicked(); });
      widget = box;
      break;
    }
    case ControlKind::COMBO_BOX: {
      auto* combo = new QComboBox(m_window);
      combo->setEditable(true);
      // Enter must not add the typed text to the list: the index passed to UserPickedItem would no
      // longer match the control's items.
      combo->setInsertPolicy(QComboBox::NoInsert);
      // Vertical dialog units are eighths of the base height. With t.cy 80 and m_units.y 16 the
      // list is 160 pixels high; at 18 pixels a row, 8 items show. At least one item shows,
      // however small the template's height.
      combo->setMaxVisibleItems(std::max(1, (t.cy * m_units.y / 8) / std::max(1, m_units.y + 2)));
      ConnectTyping(this, combo->lineEdit(), control, (style & CBS_AUTOHSCROLL) != 0);
      connect(combo, &QComboBox::activated, this, [&control](int index) { control.UserPickedItem(index); });
      // The inner line edit, the list and its viewport receive events of their own. Unwatched,
      // their keys and clicks would reach Qt directly and bypass the message queue.
      Watch(combo->lineEdit(), &control);
      Watch(combo->view(), &control);
      Watch(combo->view()->viewport(), &control);
      // The template's height includes the dropped list; the closed box is
      // one text line high.
      rect.setHeight(std::min(rect.height(), combo->sizeHint().height()));
      widget = combo;
      break;
    }
    case ControlKind::PROGRESS: {
      auto* bar = new QProgressBar(m_window);
      bar->setTextVisible(false);
      widget = bar;
      break;
    }
    case ControlKind::GROUP_BOX:
      widget = new TemplateGroupBox(m_window);
      break;
  }
  widget->setGeometry(rect);
  widget->setFont(m_font);
  // Edits and combo boxes are left out: the single-line edit has chosen its policy above, and the
  // others keep Qt's. Buttons and check boxes without a tab stop still take the focus by mouse,
  // the remaining kinds not at all.
  if ((style & WS_TABSTOP) == 0 && t.kind != ControlKind::EDIT && t.kind != ControlKind::COMBO_BOX)
    widget->setFocusPolicy(t.kind == ControlKind::PUSH_BUTTON || t.kind == ControlKind::CHECK_BOX ? Qt::ClickFocus
                                                                                                   : Qt::NoFocus);
  // Has to come before PushAll, because ControlChanged looks the widget up here and returns
  // without doing anything if it is missing.
  m_widgets[&control] = widget;
  if (t.statusLine) MarkStatusLine(widget);
  Watch(widget, &control);
  PushAll(control);
}

// Ties a widget to the control that its input is for; a null control stands for the dialog.
// eventFilter ignores objects that have no entry here, so the entry and the filter belong
// together.
void QtDialogView::Watch(QWidget* widget, CDialogControl* control) {
  if (widget == nullptr) return;
  m_owners[widget] = control;
  widget->installEventFilter(this);
}

// CHANGE_FOCUS is not among the flags. Show asks for the focus once the window is up.
void QtDialogView::PushAll(CDialogControl& control) {
  ControlChanged(control, CHANGE_TEXT | CHANGE_ENABLED | CHANGE_VISIBLE | CHANGE_CHECK | CHANGE_ITEMS |
                              CHANGE_SELECTION | CHANGE_PROGRESS | CHANGE_DEFAULT);
}

// Copies the parts named by the bits of what from the control to its widget; several bits can be
// set at once. A control without a widget is skipped, so calls before Create or after Destroy have
// no effect.
void QtDialogView::ControlChanged(CDialogControl& control, int what) {
  auto it = m_widgets.find(&control);
  if (it == m_widgets.end() || !it->second) return;
  QWidget* widget = it->second;
  // Keeps the setters below from emitting the widget's signals, which would report the program's
  // own change back to the control as the user's.
  QSignalBlocker block(widget);

  if (what & CHANGE_ENABLED) widget->setEnabled(control.IsWindowEnabled());
  if (what & CHANGE_VISIBLE) widget->setVisible(control.IsWindowVisible());
  if (auto* label = qobject_cast<QLabel*>(widget)) {
    if ((what & CHANGE_TEXT) && control.Kind() == ControlKind::LABEL) {
      bool literal = (control.GetStyle() & SS_NOPREFIX) != 0;
      label->setText(literal ? ToQt(control.GetText()) : LabelText(control.GetText()));
    }
  } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
    if (what & CHANGE_TEXT) {
      // Compared in Shift-JIS, the form the control keeps. A text that is already shown is not set
      // again, as setText would move the cursor to the end while the user types in the middle.
      // Shown text that cannot be converted counts as different and is replaced.
      auto shown = Utf8ToSjis(edit->text().toStdString());
      if (!shown || *shown != control.GetText()) edit->setText(ToQt(control.GetText()));
    }
  } else if (auto* plain = qobject_cast<QPlainTextEdit*>(widget)) {
    if (what & CHANGE_TEXT) plain->setPlainText(ToQt(control.GetText()).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
  } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
    // The line edit is an object of its own, which the blocker on the combo box does not silence.
    QSignalBlocker blockEdit(combo->lineEdit());
    // Items, selection and text are set in this order because each step disturbs the next: clear
    // drops the selection, and setCurrentIndex puts the item's text into the field. So new items
    // also bring back the selection and the text, and a text that matches no item survives.
    if (what & CHANGE_ITEMS) {
      combo->clear();
      for (const std::string& item : control.Items()) combo->addItem(ToQt(item));
    }
    if (what & (CHANGE_ITEMS | CHANGE_SELECTION)) combo->setCurrentIndex(control.GetCurSel());
    if (what & (CHANGE_ITEMS | CHANGE_SELECTION | CHANGE_TEXT)) {
      auto shown = Utf8ToSjis(combo->currentText().toStdString());
      if (!shown || *shown != control.GetText()) combo->setEditText(ToQt(control.GetText()));
    }
  } else if (auto* check = qobject_cast<QCheckBox*>(widget)) {
    if (what & CHANGE_TEXT) check->setText(ToQt(control.GetText()));
    if (what & CHANGE_CHECK) check->setChecked(control.GetCheck() != 0);
  } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
    if (what & CHANGE_TEXT) button->setText(ToQt(control.GetText()));
    // The low word of GetDefID holds the button's id; the high word is a flag and would spoil the
    // comparison.
    if (what & CHANGE_DEFAULT) button->setDefault(LOWORD(m_dialog.GetDefID()) == control.GetDlgCtrlID());
  } else if (auto* bar = qobject_cast<QProgressBar*>(widget)) {
    if (what & CHANGE_PROGRESS) {
      // The range goes first: QProgressBar ignores a value outside its current range. Going from
      // 0-100 to 0-500 with position 300, the value would be lost the other way round.
      bar->setRange(control.GetRangeLower(), control.GetRangeUpper());
      bar->setValue(control.GetPos());
    }
  } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
    if (what & CHANGE_TEXT) group->setTitle(ToQt(control.GetText()));
  }
  // Comes after the widget has its new text, since the controls it names take their accessible
  // name from it.
  if ((what & CHANGE_TEXT) && (control.Kind() == ControlKind::LABEL || control.Kind() == ControlKind::GROUP_BOX))
    LabelTextChanged(widget);
  if ((what & CHANGE_TEXT) && control.Template().statusLine) StatusLineChanged(control);
  // Qt moves the focus away from a widget that is disabled; it comes back
  // when the dialog's focused control is enabled again.
  bool refocus = (what & CHANGE_FOCUS) || ((what & CHANGE_ENABLED) && control.IsWindowEnabled());
  // The focus moves only if this control is the one the dialog holds as focused and its widget can
  // take it. Enabling some other control therefore does not steal the focus.
  if (refocus && m_dialog.GetFocus() == control.GetSafeHwnd() && widget->isEnabled()) {
    // setFocus sends FocusIn before it returns. The flag tells eventFilter that the dialog made
    // this move, so it is not reported as the user's.
    m_settingFocus = true;
    widget->setFocus(Qt::TabFocusReason);
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) edit->selectAll();
    if (auto* combo = qobject_cast<QComboBox*>(widget)) combo->lineEdit()->selectAll();
    m_settingFocus = false;
  }
}

// A status line's new text, once the window is up (a reader reads the
// window as it appears): the texts that change together are spoken together
// once the program is done changing the dialog, after any focus it moves
// (a reader's focus announcement would cut them short).
void QtDialogView::StatusLineChanged(CDialogControl& control) {
  if (!m_window || !m_window->isVisible()) return;
  // Line breaks and runs of blanks become single blanks, so a text of several lines is spoken as
  // one sentence.
  QString text = ToQt(control.GetText()).replace(QStringLiteral("\r\n"), QStringLiteral(" ")).simplified();
  if (text.isEmpty()) return;
  // A text already waiting moves to the end instead of being spoken twice: A, B, A is spoken as "B
  // A".
  m_statusToAnnounce.removeAll(text);
  m_statusToAnnounce.append(text);
  // A different text that arrives while one is waiting joins it and starts no timer of its own.
  // With texts at 0 and 300 ms, both are spoken at 400 ms.
  if (m_statusToAnnounce.size() > 1) return;
  QTimer::singleShot(STATUS_SETTLES_MS, this, [this] {
    QString spoken = m_statusToAnnounce.join(QLatin1Char(' '));
    m_statusToAnnounce.clear();
    Announce(m_window, spoken);
  });
}

// The status lines' current texts again: why closing is refused while they
// say that a run goes on.
void QtDialogView::AnnounceStatus() {
  // Runs from a delayed timer, so the dialog may have ended or been hidden since the key was
  // pressed; then there is no refusal to explain.
  if (!m_window || !m_window->isVisible() || !m_dialog.IsRunning()) return;
  QStringList texts;
  for (const auto& control : m_dialog.Controls()) {
    if (!control->Template().statusLine) continue;
    QString text = ToQt(control->GetText()).replace(QStringLiteral("\r\n"), QStringLiteral(" ")).simplified();
    if (!text.isEmpty()) texts.append(text);
  }
  Announce(m_window, texts.join(QLatin1Char(' ')));
}

// Esc, or Alt with the mnemonic of the dialog's Cancel button.
bool QtDialogView::AsksToClose(const QKeyEvent& key) const {
  if (key.key() == Qt::Key_Escape && key.modifiers() == Qt::NoModifier) return true;
  if ((key.modifiers() & Qt::AltModifier) == 0 || key.key() < Qt::Key_A || key.key() > Qt::Key_Z) return false;
  CDialogControl* cancel = m_dialog.GetDlgItem(IDCANCEL);
  if (cancel == nullptr) return false;
  const std::string& text = cancel->GetText();
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '&') continue;
    if (text[i + 1] == '&') {
      ++i;
      continue;
    }
    char c = text[i + 1];
    return (c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c) == static_cast<char>(key.key() - Qt::Key_A + 'A');
  }
  return false;
}

void QtDialogView::CaptionChanged() {
  std::string caption;
  m_dialog.GetWindowText(caption);
  if (m_window) m_window->setWindowTitle(ToQt(caption));
}

void QtDialogView::IconChanged() {
  if (!m_window) return;
  QIcon icon;
  // Images of both the large and the small icon go into one QIcon, from which Qt picks the size it
  // needs. Images that do not load are left out; with none left, the window's icon is cleared.
  for (HICON h : {m_dialog.GetIcon(TRUE), m_dialog.GetIcon(FALSE)}) {
    if (h == 0) continue;
    for (const IconImage& image : FindIcon(h)) {
      QPixmap pixmap;
      if (pixmap.loadFromData(image.png, static_cast<uint>(image.pngSize), "PNG")) icon.addPixmap(pixmap);
    }
  }
  m_window->setWindowIcon(icon);
}

void QtDialogView::Show() {
  if (!m_window) return;
  m_window->show();
  m_window->raise();
  m_window->activateWindow();
  // The focus is set last, after the window has been shown and activated. This also selects the
  // text of a focused edit or combo box.
  if (CDialogControl* focus = m_dialog.GetFocusControl()) ControlChanged(*focus, CHANGE_FOCUS);
}

// Deleting the window deletes its child widgets, so the maps that point to them are emptied with
// it. Messages still in the queue then find no stored event, and DeliverInput drops them.
void QtDialogView::Destroy() {
  m_stored.clear();
  if (m_window) {
    m_window->hide();
    delete m_window.data();
  }
  m_widgets.clear();
  m_owners.clear();
}

void QtDialogView::ShowSystemMenu(const QPoint& globalPos) {
  CMenu* menu = m_dialog.GetSystemMenu(FALSE);
  if (menu == nullptr || menu->Items().empty()) return;
  auto* popup = new QMenu(m_window);
  popup->setAttribute(Qt::WA_DeleteOnClose);
  bool any = false;
  for (const CMenu::Item& item : menu->Items()) {
    if (item.flags & MF_SEPARATOR) {
      // A separator before the first command is left out, so the menu does not open with a line.
      if (any) popup->addSeparator();
      continue;
    }
    UINT_PTR id = item.id;
    // The action keeps the dialog and the id by value, not a reference to the menu item, and it
    // posts the command instead of running it inside Qt's menu code.
    CDialog* dialog = &m_dialog;
    popup->addAction(ToQt(item.text), [dialog, id] { dialog->PostSystemCommand(id); });
    any = true;
  }
  popup->popup(globalPos);  // no nested Qt loop: the message loop keeps running
}

// Returning true keeps the event from the widget, false lets Qt handle it as usual.
bool QtDialogView::eventFilter(QObject* watched, QEvent* event) {
  // A replayed event has already been through the queue. Without this test it would be posted
  // again, and no key or click would ever reach a widget.
  if (event == m_replayEvent) return false;
  auto owner = m_owners.find(watched);
  if (owner == m_owners.end()) return false;
  switch (event->type()) {
    case QEvent::ShortcutOverride:
      // Keys are the dialog's (mnemonics included), not Qt's shortcuts.
      event->accept();
      return true;
    case QEvent::KeyPress:
      // A close the dialog refuses (while a run goes on) says why: the
      // status lines are spoken again. A dialog that closes takes this
      // view, and the timer, with it.
      if (AsksToClose(*static_cast<QKeyEvent*>(event)) && !static_cast<QKeyEvent*>(event)->isAutoRepeat())
        QTimer::singleShot(CLOSE_REFUSED_AFTER_MS, this, [this] { AnnounceStatus(); });
      return PostInput(watched, event);
    case QEvent::KeyRelease:
      return PostInput(watched, event);
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
      // Other buttons stay with Qt, which makes its context menu request from the right one.
      if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) return false;
      return PostInput(watched, event);
    case QEvent::FocusIn:
      // Only a focus gained by the mouse is reported. Tab and mnemonics go to the dialog as
      // messages, and it moves the focus itself.
      if (!m_settingFocus && owner->second != nullptr &&
          static_cast<QFocusEvent*>(event)->reason() == Qt::MouseFocusReason) {
        owner->second->UserFocused();
      }
      return false;
    default:
      return false;
  }
}

// Turns an event into a message for the control, or for the dialog if the widget has none. It
// returns true in every case, so the widget sees nothing until DeliverInput replays the event.
bool QtDialogView::PostInput(QObject* watched, QEvent* event) {
  CDialogControl* control = m_owners[watched];
  HWND target = control != nullptr ? control->GetSafeHwnd() : m_dialog.GetSafeHwnd();
  if (target == 0) return true;

  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
    auto* key = static_cast<QKeyEvent*>(event);
    Qt::KeyboardModifiers mods = key->modifiers();
    bool alt = (mods & Qt::AltModifier) != 0;
    bool down = event->type() == QEvent::KeyPress;
    message = down ? (alt ? WM_SYSKEYDOWN : WM_KEYDOWN) : (alt ? WM_SYSKEYUP : WM_KEYUP);
    wParam = VirtualKeyOf(*key);
    if (mods & Qt::ShiftModifier || key->key() == Qt::Key_Backtab) lParam |= KEYF_SHIFT;
    if (mods & Qt::ControlModifier) lParam |= KEYF_CONTROL;
    if (alt) lParam |= KEYF_ALT;
    // Recorded at the time of the key, since the list may be open or closed differently by the
    // time the message is handled.
    if (auto* combo = qobject_cast<QComboBox*>(m_widgets[control].data()))
      if (combo->view()->isVisible()) lParam |= KEYF_DROPPED_LIST;
  } else {
    message = event->type() == QEvent::MouseButtonPress      ? WM_LBUTTONDOWN
              : event->type() == QEvent::MouseButtonDblClick ? WM_LBUTTONDBLCLK
                                                             : WM_LBUTTONUP;
    // The message carries no mouse position; the stored event keeps it for the replay.
    wParam = event->type() == QEvent::MouseButtonRelease ? 0 : MK_LBUTTON;
  }
  std::uint32_t token = g_nextToken++;
  // Tokens run from 1 to 0x7FFFFFFF and then start again at 1, so they fit in 31 bits and never
  // become 0.
  if (g_nextToken > 0x7FFFFFFF) g_nextToken = 1;
  lParam |= static_cast<LPARAM>(token) << INPUT_TOKEN_SHIFT;
  // Messages that somebody removed from the queue leave their event here;
  // only the newest ones are kept.
  while (m_stored.size() >= MAX_STORED_EVENTS) m_stored.erase(m_stored.begin());
  // Qt's event is gone once the filter returns, so a copy is kept. It is stored before the message
  // is posted, so the message can always find it.
  m_stored[token] = Stored{watched, std::unique_ptr<QEvent>(event->clone())};
  ::PostMessage(target, message, wParam, lParam);
  return true;
}

// True means the message is dealt with, false that the control has to apply it itself. A token
// without a stored event counts as dealt with: the event was pushed out by newer ones or cleared
// by Destroy.
bool QtDialogView::DeliverInput(CDialogControl*, const MSG& msg) {
  std::uint32_t token = InputToken(msg.lParam);
  if (token == 0) return false;  // input made by a test: the control applies it
  auto it = m_stored.find(token);
  if (it == m_stored.end()) return true;
  // Taken out of the map before it is sent, because handling it can run dialog code that stores
  // further events or deletes this view. The local copy keeps the event alive until the end.
  Stored stored = std::move(it->second);
  m_stored.erase(it);
  if (!stored.target) return true;
  // Handling an event can run the message loop again and deliver another one inside it. The outer
  // event is put back afterwards, so that it still passes the filter.
  QEvent* outer = m_replayEvent;
  m_replayEvent = stored.event.get();
  // A click may end the dialog and delete this view during sendEvent; the members are touched
  // afterwards only if it still exists.
  QPointer<QtDialogView> self(this);
  QCoreApplication::sendEvent(stored.target, stored.event.get());
  if (self) m_replayEvent = outer;
  return true;
}

}  // namespace platform::qt
