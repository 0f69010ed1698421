// The Qt view of one running dialog: a top-level window laid out from the
// template, kept equal to the dialog's control state, and an event filter
// that turns key and mouse presses into queued input messages and replays
// them when they are dispatched.
#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>

#include "platform/dialog_view.h"
#include "platform/qt/qt_ui.h"

class QEvent;
class QKeyEvent;

namespace platform::qt {

class QtDialogView final : public QObject, public DialogView {
 public:
  explicit QtDialogView(CDialog& dialog);
  ~QtDialogView() override;

  void Create() override;
  void Show() override;
  void Destroy() override;
  void ControlChanged(CDialogControl& control, int what) override;
  void CaptionChanged() override;
  void IconChanged() override;
  bool DeliverInput(CDialogControl* control, const MSG& msg) override;

  QWidget* Window() const { return m_window; }
  QWidget* WidgetOf(int controlId) const;
  const DialogBaseUnits& BaseUnits() const { return m_units; }
  static QtDialogView* Find(const CDialog& dialog);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Stored {
    QPointer<QObject> target;
    std::unique_ptr<QEvent> event;
  };
  void BuildControl(CDialogControl& control);
  void Watch(QWidget* widget, CDialogControl* control);
  void PushAll(CDialogControl& control);
  void ShowSystemMenu(const QPoint& globalPos);
  bool PostInput(QObject* watched, QEvent* event);
  void StatusLineChanged(CDialogControl& control);
  void AnnounceStatus();
  bool AsksToClose(const QKeyEvent& key) const;

  CDialog& m_dialog;
  QPointer<QWidget> m_window;
  DialogBaseUnits m_units;
  QFont m_font;
  std::unordered_map<const CDialogControl*, QPointer<QWidget>> m_widgets;
  std::unordered_map<const QObject*, CDialogControl*> m_owners;  // watched object -> control (null: dialog)
  std::map<std::uint32_t, Stored> m_stored;
  QEvent* m_replayEvent = nullptr;  // the event being replayed passes the filter
  bool m_settingFocus = false;
  QStringList m_statusToAnnounce;  // new texts of status lines, spoken together once the change is done
};

}  // namespace platform::qt
