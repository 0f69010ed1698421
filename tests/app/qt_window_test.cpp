// The dialogs on screen (Qt, offscreen platform), in Japanese and in
// English: every dialog shows its texts, no control overlaps another, every
// text fits its control. Pictures of each dialog in its states go to
// <build>/screenshots/ (the English ones end in "-en").
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QStyle>
#include <QWidget>

#include <cstdlib>
#include <set>
#include <sstream>

#include "app/about_dialog.h"
#include "texts/error_message.h"
#include "app/resources/app_resources.h"
#include "app/router_check_dialog.h"
#include "texts/ui_language.h"
#include "app_harness.h"
#include "platform/dialog_input.h"
#include "platform/message_box.h"
#include "platform/qt/qt_ui.h"
#include "platform/sjis_text.h"
#include "tests/support/group_box_pixels.h"

namespace {

using apptest::ProgramRun;
using apptest::RouterSim;


// Runs the program with real Qt widgets behind its dialogs and inspects them while they are up,
// once per language. Each test installs the Qt front end on the run's message loop, drives the
// program through the harness, and hands each dialog state to CheckDialogOnScreen and Grab. States
// that occur while the script is waiting, such as a transfer or another modal dialog, are caught
// in the idle handler instead. The fixture sets the language before a run creates its dialogs, and
// main creates the QApplication that must exist before any widget.
QString ScreenshotPath(const char* name) {
  // Without the variable, or with a relative path in it, the pictures land below the current
  // directory, which is the fixture's scratch directory while a test runs.
  const char* build = std::getenv("FIRMCAST_BUILD_DIR");
  QString dir = QString::fromUtf8(build != nullptr ? build : ".") + QStringLiteral("/screenshots");
  QDir().mkpath(dir);
  return dir + QLatin1Char('/') + QString::fromUtf8(name) + QStringLiteral(".png");
}

// The program holds its texts in Shift_JIS, the widgets hold Unicode.
QString Shown(const std::string& sjis) { return QString::fromStdString(platform::SjisToUtf8(sjis)); }

// What the widget shows as its text.
QString WidgetText(QWidget* w) {
  if (auto* label = qobject_cast<QLabel*>(w)) return label->text();
  if (auto* button = qobject_cast<QAbstractButton*>(w)) return button->text();
  // A password field yields an empty string, so its masked content is neither compared nor
  // measured.
  if (auto* edit = qobject_cast<QLineEdit*>(w)) return edit->echoMode() == QLineEdit::Normal ? edit->text() : QString();
  if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) return plain->toPlainText();
  if (auto* combo = qobject_cast<QComboBox*>(w)) return combo->currentText();
  if (auto* group = qobject_cast<QGroupBox*>(w)) return group->title();
  // Widgets of other kinds, such as a progress bar, count as having no text.
  return QString();
}

// Checks one running dialog on screen: texts shown as the program holds
// them, controls inside the window and apart, texts inside their controls,
// group boxes drawn as the template lays them out.
void CheckDialogOnScreen(const CDialog& dlg, const char* what) {
  SCOPED_TRACE(what);
  QWidget* window = platform::qt::DialogWidget(dlg);
  // Returns from this function only; the calling test goes on.
  ASSERT_NE(window, nullptr);
  std::string caption;
  dlg.GetWindowText(caption);
  EXPECT_EQ(window->windowTitle(), Shown(caption));
  // In English no Japanese text is left anywhere in the window.
  const bool english = CurrentUiLanguage() == UiLanguage::ENGLISH;
  // Half-width kana lie far above 0x80 in Unicode, so they are caught just like full-width
  // characters.
  auto plainAscii = [](const QString& text) {
    for (QChar c : text)
      if (c.unicode() >= 0x80) return false;
    return true;
  };
  if (english) {
    EXPECT_TRUE(plainAscii(window->windowTitle())) << window->windowTitle().toStdString();
  }

  struct Item {
    const CDialogControl* control;
    QWidget* widget;
  };
  std::vector<Item> items;
  for (const auto& control : dlg.Controls()) {
    if (!control->IsWindowVisible()) continue;
    QWidget* w = platform::qt::ControlWidget(dlg, control->GetDlgCtrlID());
    // Static controls customarily share the id -1, which cannot name a single widget, so only
    // non-negative ids with a widget enter the checks below.
    if (w == nullptr || control->GetDlgCtrlID() < 0) continue;
    items.push_back({control.get(), w});
    const int id = control->GetDlgCtrlID();
    EXPECT_TRUE(window->rect().contains(w->geometry())) << "control " << id << " leaves the window";

    QString text = WidgetText(w);
    if (english) {
      EXPECT_TRUE(plainAscii(text)) << "control " << id << ": " << text.toStdString();
    }
    // Icons and progress bars have no text to compare, and for a password field WidgetText returns
    // nothing while the control holds the typed text.
    if (control->Kind() != platform::ControlKind::ICON && control->Kind() != platform::ControlKind::PROGRESS &&
        !((control->GetStyle() & platform::ES_PASSWORD))) {
      QString expected = Shown(control->GetText());
      // The program separates lines with CR LF as Windows edit boxes do, while QPlainTextEdit
      // reports a bare LF.
      if (control->Kind() == platform::ControlKind::EDIT && (control->GetStyle() & platform::ES_MULTILINE))
        expected.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
      EXPECT_EQ(text.toStdString(), expected.toStdString()) << "control " << id;
    }
    // The text fits: one line for fields and buttons, wrapped lines within
    // the height for labels, every line of a multi-line box within its width.
    QFontMetrics fm(w->font());
    QString plain = text;
    // The ampersand marks the mnemonic and takes no width of its own on screen.
    plain.remove(QLatin1Char('&'));
    // A label that shows a picture is left out, as it has no text to measure.
    if (auto* label = qobject_cast<QLabel*>(w); label != nullptr && label->pixmap().isNull()) {
      EXPECT_LE(label->heightForWidth(label->width()), label->height()) << "label " << id << " is cut: " << plain.toStdString();
      // Wrapping breaks between words, so a single word wider than the label would be cut even
      // where the height is enough. A text without spaces counts as one word and has to fit whole.
      for (const QString& word : plain.split(QLatin1Char(' ')))
        EXPECT_LE(fm.horizontalAdvance(word), label->width()) << "label " << id << " word is cut";
    } else if (qobject_cast<QCheckBox*>(w) != nullptr) {
      // QCheckBox derives from QAbstractButton, so it is handled before the general button case:
      // its box and the gap beside it take width away from the text.
      int indicator = w->style()->pixelMetric(QStyle::PM_IndicatorWidth) +
                      w->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing);
      EXPECT_LE(fm.horizontalAdvance(plain) + indicator, w->width()) << "check box " << id << " is cut";
    } else if (qobject_cast<QAbstractButton*>(w) != nullptr) {
      // Keeps six pixels free for the button's frame.
      EXPECT_LE(fm.horizontalAdvance(plain) + 6, w->width()) << "button " << id << " is cut";
    } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
      EXPECT_LE(fm.horizontalAdvance(plain), edit->contentsRect().width() - 2) << "field " << id << " is cut: "
                                                                              << plain.toStdString();
      EXPECT_LE(fm.height(), edit->height()) << "field " << id << " is too low";
    } else if (auto* box = qobject_cast<QPlainTextEdit*>(w)) {
      for (const QString& line : plain.split(QLatin1Char('\n')))
        EXPECT_LE(fm.horizontalAdvance(line), box->viewport()->width() - 4) << "line of " << id << " wraps: "
                                                                             << line.toStdString();
      // The loop above has required each line to fit unwrapped, so the line breaks alone give the
      // number of rows.
      int lines = static_cast<int>(plain.split(QLatin1Char('\n')).size());
      EXPECT_LE(lines * fm.lineSpacing(), box->viewport()->height()) << "box " << id << " is too low";
    }
  }
  for (std::size_t i = 0; i < items.size(); ++i) {
    // Starting at i + 1 visits each pair once and never compares a control with itself. Group
    // boxes are skipped because they are meant to surround other controls.
    for (std::size_t j = i + 1; j < items.size(); ++j) {
      if (items[i].control->Kind() == platform::ControlKind::GROUP_BOX ||
          items[j].control->Kind() == platform::ControlKind::GROUP_BOX)
        continue;
      EXPECT_FALSE(items[i].widget->geometry().intersects(items[j].widget->geometry()))
          << "controls " << items[i].control->GetDlgCtrlID() << " and " << items[j].control->GetDlgCtrlID()
          << " overlap";
    }
  }
  // Group boxes hold what lies inside their frame.
  for (const Item& g : items) {
    if (g.control->Kind() != platform::ControlKind::GROUP_BOX) continue;
    for (const Item& c : items) {
      if (&c == &g) continue;
      QRect r = c.widget->geometry();
      // A control wholly outside the frame is ignored, one wholly inside passes, and one that
      // straddles it fails: with a frame from x 0 to 99, a control from 90 to 110 is reported.
      // Nested group boxes fail too, since the inner one does not contain the outer.
      if (g.widget->geometry().intersects(r)) {
        EXPECT_TRUE(g.widget->geometry().contains(r)) << "control " << c.control->GetDlgCtrlID()
                                                      << " crosses the frame of " << g.control->GetDlgCtrlID();
      }
    }
  }
  grouptest::ExpectGroupBoxesDrawnAsLaidOut(dlg);
}

// Each test runs once with the Japanese texts and once with the English ones.
class QtWindowTest : public ::testing::TestWithParam<UiLanguage> {
 protected:
  // Runs before the test body, so the dialogs are created in the language under test.
  void SetUp() override { SetUiLanguage(GetParam()); }
  // The language is global; tests that do not set one expect Japanese.
  void TearDown() override { SetUiLanguage(UiLanguage::JAPANESE); }
  // Comes before Run so that the dialogs get widgets; Uninstall follows on the same loop after Run
  // has returned, while the ProgramRun still exists.
  void Install(ProgramRun& run) { platform::qt::InstallQtUi(run.Loop()); }
  void Uninstall(ProgramRun& run) { platform::qt::UninstallQtUi(run.Loop()); }
  bool English() const { return GetParam() == UiLanguage::ENGLISH; }
  void Grab(const CDialog& dlg, const char* name) {
    // Lets pending layout and paint events finish, so the picture shows the current state.
    QApplication::processEvents();
    std::string file = std::string(name) + (English() ? "-en" : "");
    EXPECT_TRUE(platform::qt::GrabDialogToPng(dlg, ScreenshotPath(file.c_str()))) << file;
  }
  // Makes the scratch directory current before the test body runs, as WriteSettings writes the
  // settings file there.
  apptest::ScratchWorkDir dir;
};

TEST_P(QtWindowTest, MainDialogIdleDuringATransferAndFinished) {
  // DATA 1000 goes unanswered once: the transfer waits 5 s (test clock) at 52 %.
  RouterSim sim({"--tftp-drop-ack", "1000:1"});
  ASSERT_TRUE(sim.Ready());
  apptest::WriteSettings(apptest::History({"10.0.0.7"}, "127.0.0.1"));
  ProgramRun run;
  Install(run);
  CUpgradeDlg* mainDlg = nullptr;
  bool grabbedTransfer = false;
  run.onIdle = [&] {
    // The idle handler runs only once the loop has been quiet for a while, and during sending that
    // happens at the unanswered block. The pointer is null outside Execute, so earlier idle calls
    // do nothing.
    if (mainDlg == nullptr || grabbedTransfer || mainDlg->GetSession().Tftp().GetState() != TFTP_SENDING) return;
    grabbedTransfer = true;
    // With TFTP's standard 512-byte blocks, 1000 blocks are 512,000 of the image's 983,040 bytes,
    // or 52.08 %, shown without the fraction.
    EXPECT_EQ(ProgramRun::Text(*mainDlg, IDC_PERCENT), "52");
    CheckDialogOnScreen(*mainDlg, "main dialog during a transfer");
    Grab(*mainDlg, "main-transfer");
  };
  run.Run([&](CUpgradeDlg& dlg) {
    CheckDialogOnScreen(dlg, "main dialog idle");
    Grab(dlg, "main-idle");
    // Every status text and percentage fits the status line.
    for (std::int16_t state = 0; state < TFTP_STATUS_TEXT_COUNT; ++state) {
      dlg.ShowTftpState(state);
      // The finished text is paired with 100, the widest percentage, and the others with a
      // two-digit value.
      dlg.ShowPercent(state == TFTP_FINISH ? 100 : 88);
      CheckDialogOnScreen(dlg, TftpStatusText(state));
    }
    // Puts the display back to its idle look after the tour of the states.
    dlg.ShowTftpState(TFTP_IDLE);
    dlg.ShowPercent(0);
    // With the administrator field shown.
    run.Click(dlg, IDC_SEPARATE_ADMIN);
    CheckDialogOnScreen(dlg, "main dialog with administrator password");
    Grab(dlg, "main-admin");
    // Hides the administrator field again, so the run below works with the single password.
    run.Click(dlg, IDC_SEPARATE_ADMIN);
    mainDlg = &dlg;
    // Returns once the run is over, so the idle handler takes its picture inside this call.
    run.Execute(dlg);
    mainDlg = nullptr;
    EXPECT_TRUE(platform::MessageBoxHistory().empty());
    EXPECT_EQ(Shown(ProgramRun::Text(dlg, IDC_STATUS)).toStdString(),
              English() ? "The transfer completed successfully." : "転送は正常に終了しました");
    CheckDialogOnScreen(dlg, "main dialog finished");
    Grab(dlg, "main-finished");
  });
  Uninstall(run);
  // The checks in the idle handler would pass unnoticed if it had never seen the transfer, so the
  // flag must be set.
  EXPECT_TRUE(grabbedTransfer);
}

// The simulated router answers block 1000 with an error, which ends the run with a message box.
// The box is modal, so the idle handler has to find, check and answer it while Execute waits.
TEST_P(QtWindowTest, FailedRunWithItsErrorBox) {
  RouterSim sim({"--tftp-error-at", "1000:Flash busy"});
  ASSERT_TRUE(sim.Ready());
  apptest::WriteSettings(apptest::History({"10.0.0.7"}, "127.0.0.1"));
  ProgramRun run;
  Install(run);
  int boxes = 0;
  run.onIdle = [&] {
    HWND box = platform::OpenMessageBox();
    if (box == 0) return;
    auto* dlg = dynamic_cast<CDialog*>(CWnd::FromHandle(box));
    ASSERT_NE(dlg, nullptr);
    // Counts each box but checks and photographs the first; the count at the end proves that there
    // was exactly one.
    if (boxes++ == 0) {
      CheckDialogOnScreen(*dlg, "error box");
      Grab(*dlg, "error-box");
    }
    // With the Qt front end installed the box stays open until it is answered, and Execute waits
    // behind it.
    platform::AnswerMessageBox(box);
  };
  run.Run([&](CUpgradeDlg& dlg) {
    run.Execute(dlg);
    CheckDialogOnScreen(dlg, "main dialog failed");
    Grab(dlg, "main-failed");
  });
  Uninstall(run);
  EXPECT_EQ(boxes, 1);
}

TEST_P(QtWindowTest, AboutBoxFromItsSystemMenuItem) {
  apptest::WriteSettings(apptest::History({"10.9.9.9"}, "10.9.9.9"));
  ProgramRun run;
  Install(run);
  int seen = 0;
  run.onIdle = [&] {
    if (auto* about = dynamic_cast<CAboutDlg*>(CDialog::ActiveModal())) {
      // The box opens twice, by keyboard and by mouse; it is checked the first time and closed
      // both times.
      if (seen++ == 0) {
        CheckDialogOnScreen(*about, "About box");
        Grab(*about, "about");
      }
      platform::input::Click(about->GetDlgItem(IDOK)->GetSafeHwnd());
    }
  };
  run.Run([&](CUpgradeDlg& dlg) {
    // By keyboard: Alt+A.
    platform::input::PressKey(dlg.GetSafeHwnd(), 'A', platform::KEYF_ALT);
    // Waits for the main dialog to be the active one again too, because the count already rises
    // while the About box is still open.
    run.PumpUntil([&] { return seen == 1 && CDialog::ActiveModal() == &dlg; });
    // By mouse: the window's context menu holds the system menu's item.
    QWidget* window = platform::qt::DialogWidget(dlg);
    ASSERT_NE(window, nullptr);
    // Emits the signal that a right click would cause, so no mouse event has to be made up.
    emit window->customContextMenuRequested(QPoint(20, 20));
    QApplication::processEvents();
    auto* menu = window->findChild<QMenu*>();
    ASSERT_NE(menu, nullptr);
    QAction* item = nullptr;
    // Ends with the last entry that is not a separator, which here is the About item.
    for (QAction* action : menu->actions())
      if (!action->isSeparator()) item = action;
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text().toStdString(), English() ? "&About ZBFirmcast..." : "ﾊﾞｰｼﾞｮﾝ情報(ZBFirmcast) (&A)...");
    item->trigger();
    menu->close();
    // The second opening brings the count to 2, which shows that the menu item leads to the same
    // box as Alt+A.
    run.PumpUntil([&] { return seen == 2 && CDialog::ActiveModal() == &dlg; });
  });
  Uninstall(run);
  EXPECT_EQ(seen, 2);
}

// The router accepts the test's setup but stays silent on the console, so the check first waits in
// CHECK_CONNECT and then fails. The harness jumps the clock over the wait, and the idle handler
// sees both states in turn.
TEST_P(QtWindowTest, RouterCheckSearchingAndFailed) {
  RouterSim sim({"--console-silent"});
  ASSERT_TRUE(sim.Ready());
  apptest::WriteSettings(apptest::History({"127.0.0.1"}, "127.0.0.1"));
  ProgramRun run;
  Install(run);
  bool searching = false, failed = false;
  run.onIdle = [&] {
    auto* check = dynamic_cast<CRouterCheckDlg*>(CDialog::ActiveModal());
    // The cast gives null once another dialog, such as the main one, is the active modal.
    if (check == nullptr) return;
    if (check->GetRunState() == CHECK_CONNECT && !searching) {
      searching = true;
      CheckDialogOnScreen(*check, "router check searching");
      Grab(*check, "check-searching");
    } else if (check->GetRunState() == CHECK_IDLE && !failed) {
      failed = true;
      CheckDialogOnScreen(*check, "router check failed");
      Grab(*check, "check-failed");
      // Whatever the connection attempt returns, its text fits the status line.
      std::string shown = check->GetDlgItem(IDC_CHECK_STATUS)->GetText();
      // Includes the end entry, whose fallback text can appear on the status line as well.
      for (std::size_t i = 0; i <= ERROR_TABLE_CODES; ++i) {
        const char* text = CErrorMessage::GetText(g_errorTable[i].nCode);
        check->SetDlgItemText(IDC_CHECK_STATUS, text);
        CheckDialogOnScreen(*check, text);
      }
      // Restores the real result, because the harness records the status line when it presses OK.
      check->SetDlgItemText(IDC_CHECK_STATUS, shown);
      // No close box: the window offers none.
      EXPECT_FALSE(platform::qt::DialogWidget(*check)->windowFlags() & Qt::WindowCloseButtonHint);
    }
  };
  // No script is needed: what is tested happens in the check dialog, before the main dialog is
  // idle.
  run.Run(nullptr);
  Uninstall(run);
  // Both states must have been seen, or the checks above would have been skipped silently.
  EXPECT_TRUE(searching);
  EXPECT_TRUE(failed);
}

INSTANTIATE_TEST_SUITE_P(BothLanguages, QtWindowTest, ::testing::Values(UiLanguage::JAPANESE, UiLanguage::ENGLISH),
                         [](const ::testing::TestParamInfo<UiLanguage>& info) {
                           // Gives the instances readable names in place of the index, so one
                           // language can be picked with a test filter.
                           return info.param == UiLanguage::ENGLISH ? "English" : "Japanese";
                         });

}  // namespace

// The application object lives on main's stack, so that it goes before the
// program's static objects.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Must precede the QApplication, which chooses its platform when constructed. A value already
  // set is kept, so the tests can also run on a real screen.
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
