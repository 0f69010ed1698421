// The Qt front end, offscreen: the real templates rendered with their
// texts, layout checks, screenshots, and user input through the queue.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>

#include "app/resources/app_resources.h"
#include "platform/async_socket.h"
#include "platform/dialog_input.h"
#include "platform/message_box.h"
#include "platform/message_loop.h"
#include "platform/qt/qt_ui.h"
#include "platform/sjis_text.h"
#include "platform/wait_cursor.h"
#include "tests/dialogs/sample_dialog.h"
#include "tests/support/group_box_pixels.h"

namespace {

// The conversion result is dereferenced without a check, so only text that has a Shift_JIS form
// may be passed.
std::string Sjis(const char* utf8) { return *platform::Utf8ToSjis(utf8); }
QString Utf8(const std::string& sjis) { return QString::fromStdString(platform::SjisToUtf8(sjis)); }

QString ScreenshotDir() {
  // Without the variable the pictures go below the current directory. mkpath creates missing
  // parent directories and also succeeds when the directory is already there.
  const char* build = std::getenv("FIRMCAST_BUILD_DIR");
  QString dir = QString::fromUtf8(build ? build : ".") + QStringLiteral("/screenshots");
  QDir().mkpath(dir);
  return dir;
}

class QtDialogTest : public ::testing::Test {
 protected:
  // The resources are registered first so that the templates can be found by id, and the Qt front
  // end is attached to this fixture's own loop.
  void SetUp() override {
    app_resources::RegisterAppResources();
    platform::qt::InstallQtUi(loop);
    platform::SetMessageBoxHandler(nullptr);
    platform::ClearMessageBoxHistory();
  }
  void TearDown() override {
    platform::SetMessageBoxHandler(nullptr);
    // Must happen while the loop still exists. As a member it is destroyed only after TearDown.
    platform::qt::UninstallQtUi(loop);
  }
  platform::MessageLoop loop;  // steady clock, as the program runs
};

// A dialog from a registered template whose OnInitDialog runs a test body
// once the window is on screen (the body runs as a posted message).
class CProbeDlg : public CDialog {
 public:
  CProbeDlg(UINT id, std::function<void(CProbeDlg&)> body) : CDialog(id), m_body(std::move(body)) {}
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    // Posted rather than called, so initialization is finished and the window is up before the
    // body looks at widgets and pixels.
    PostMessage(WM_USER + 1);
    return TRUE;
  }
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_USER + 1) {
      // The body runs inside DoModal and has to end the dialog, directly or through input it
      // queues, or DoModal would not return.
      m_body(*this);
      return 0;
    }
    return CDialog::WindowProc(message, wParam, lParam);
  }

 private:
  std::function<void(CProbeDlg&)> m_body;
};

// Asks the widget itself, so a comparison with the control's text shows whether Qt was given the
// right string. Kinds without text, such as a progress bar, give an empty string.
QString ShownText(QWidget* w) {
  if (auto* label = qobject_cast<QLabel*>(w)) return label->text();
  if (auto* edit = qobject_cast<QLineEdit*>(w)) return edit->text();
  if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) return plain->toPlainText();
  if (auto* combo = qobject_cast<QComboBox*>(w)) return combo->currentText();
  if (auto* button = qobject_cast<QAbstractButton*>(w)) return button->text();
  if (auto* group = qobject_cast<QGroupBox*>(w)) return group->title();
  return {};
}

// Takes the text by value because remove changes the string in place. It drops every ampersand, so
// a doubled one vanishes as well.
QString WithoutMnemonic(QString text) { return text.remove(QLatin1Char('&')); }

// Every control shows its text, fits it, and overlaps no other control
// (a group box may hold controls).
void CheckLayout(CDialog& dlg) {
  QWidget* window = platform::qt::DialogWidget(dlg);
  // ASSERT returns from this function only. The calling test body goes on, so it still reaches its
  // EndDialog.
  ASSERT_NE(window, nullptr);
  QRect client = window->rect();
  std::vector<std::pair<const CDialogControl*, QWidget*>> shown;
  for (const auto& control : dlg.Controls()) {
    QWidget* w = platform::qt::ControlWidget(dlg, control->GetDlgCtrlID());
    ASSERT_NE(w, nullptr) << control->GetDlgCtrlID();
    SCOPED_TRACE(control->GetDlgCtrlID());
    // A child's geometry is relative to its parent, so it can be compared directly with the
    // window's own rectangle. Hidden controls have to lie inside too.
    EXPECT_TRUE(client.contains(w->geometry())) << "outside the dialog";
    // Hidden controls are left out of the text and overlap checks, because their place may be
    // shared with something that is shown.
    if (!control->IsWindowVisible()) continue;
    shown.emplace_back(control.get(), w);
    QFontMetrics fm(w->font());
    QString text = Utf8(control->GetText());
    switch (control->Kind()) {
      case platform::ControlKind::LABEL: {
        // With SS_NOPREFIX an ampersand is ordinary text and must appear. Otherwise it marks the
        // mnemonic, and the label shows the text without it.
        if (control->GetStyle() & platform::SS_NOPREFIX) {
          EXPECT_EQ(ShownText(w), text);
        } else {
          EXPECT_EQ(ShownText(w), WithoutMnemonic(text));
        }
        auto* label = static_cast<QLabel*>(w);
        // Lays the text out at the label's real width with a height of 10000 that does not limit
        // it. The height that results is what the wrapped text needs.
        QRect needed = fm.boundingRect(QRect(0, 0, w->width(), 10000), Qt::TextWordWrap, label->text());
        EXPECT_LE(needed.height(), w->height()) << text.toStdString();
        // Text wider than the label needs a second line, so a label no taller than one line would
        // cut it off.
        if (fm.horizontalAdvance(label->text()) > w->width()) {
          EXPECT_GT(w->height(), fm.height());
        }
        break;
      }
      case platform::ControlKind::PUSH_BUTTON:
        EXPECT_EQ(ShownText(w), text);
        // The 8 extra pixels leave room for the button's border on both sides. The marker is
        // removed first because it takes no space on screen.
        EXPECT_LE(fm.horizontalAdvance(WithoutMnemonic(text)) + 8, w->width());
        EXPECT_LE(fm.height(), w->height());
        break;
      case platform::ControlKind::CHECK_BOX:
        EXPECT_EQ(ShownText(w), text);
        // The size hint includes the box and the gap before the text, which the text width alone
        // would miss.
        EXPECT_LE(static_cast<QCheckBox*>(w)->sizeHint().width(), w->width()) << text.toStdString();
        EXPECT_LE(fm.height(), w->height());
        break;
      case platform::ControlKind::GROUP_BOX:
        EXPECT_EQ(ShownText(w), text);
        EXPECT_LE(fm.horizontalAdvance(text) + 16, w->width());
        break;
      case platform::ControlKind::EDIT:
        // A multi-line edit breaks lines at "\r\n".
        EXPECT_EQ(ShownText(w), QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        if (control->GetStyle() & platform::ES_MULTILINE) {
          auto* plain = static_cast<QPlainTextEdit*>(w);
          // Measured against the viewport, the area inside the frame where text is drawn. The text
          // has to fit there in full, without scrolling.
          QRect needed = fm.boundingRect(QRect(0, 0, plain->viewport()->width() - 4, 10000), Qt::TextWordWrap, text);
          EXPECT_LE(needed.height(), plain->viewport()->height()) << text.toStdString();
        } else {
          EXPECT_LE(fm.horizontalAdvance(text), w->width() - 4) << text.toStdString();
          EXPECT_LE(fm.height(), w->height());
        }
        break;
      case platform::ControlKind::COMBO_BOX:
        EXPECT_EQ(ShownText(w), text);
        EXPECT_LE(fm.height(), w->height());
        break;
      default:
        break;
    }
  }
  // Starting j at i + 1 looks at each pair once and does not compare a control with itself.
  for (std::size_t i = 0; i < shown.size(); ++i) {
    for (std::size_t j = i + 1; j < shown.size(); ++j) {
      auto [a, wa] = shown[i];
      auto [b, wb] = shown[j];
      if (!wa->geometry().intersects(wb->geometry())) continue;
      // Sharing space is allowed only when one of the two is a group box that holds the other
      // completely. A control that crosses the frame's edge fails, and so do two ordinary controls
      // that overlap.
      bool grouped = (a->Kind() == platform::ControlKind::GROUP_BOX && wa->geometry().contains(wb->geometry())) ||
                     (b->Kind() == platform::ControlKind::GROUP_BOX && wb->geometry().contains(wa->geometry()));
      EXPECT_TRUE(grouped) << "controls " << a->GetDlgCtrlID() << " and " << b->GetDlgCtrlID() << " overlap";
    }
  }
}

// The scale the suite runs at: QT_SCALE_FACTOR (it runs at 1 and at 2).
qreal RunScale() {
  bool ok = false;
  qreal scale = qEnvironmentVariable("QT_SCALE_FACTOR").toDouble(&ok);
  return ok ? scale : 1.0;
}

// Pictures at a scale other than 1 are named after it ("-2x").
void Screenshot(CDialog& dlg, const char* name) {
  QString file = QLatin1String(name);
  // At a scale of 2, "about_box" becomes "about_box-2x.png", so the runs at both scales keep their
  // pictures side by side.
  if (RunScale() != 1.0) file += QStringLiteral("-%1x").arg(RunScale());
  QString path = ScreenshotDir() + QLatin1Char('/') + file + QStringLiteral(".png");
  EXPECT_TRUE(platform::qt::GrabDialogToPng(dlg, path)) << path.toStdString();
}

// Starts with a space because it is appended directly to the program name in the window title.
const char* const REVISION = " <QUARNE ZBN30e Rev. 3.02.15>";

TEST_F(QtDialogTest, FontAndDialogUnitsComeFromAJapaneseGothic) {
  platform::DialogTemplate t = app_resources::UpgradeDialogTemplate();
  QFont font = platform::qt::DialogFont(t);
  QFontInfo info(font);
  EXPECT_TRUE(info.family().contains(QStringLiteral("IPA"))) << info.family().toStdString();
  platform::qt::DialogBaseUnits units = platform::qt::BaseUnitsFor(font);
  // Ranges instead of exact values, since the base units follow from the metrics of the installed
  // font.
  EXPECT_GE(units.x, 5);
  EXPECT_LE(units.x, 8);
  EXPECT_GE(units.y, 11);
  EXPECT_LE(units.y, 16);
  // A dialog unit is a quarter of the base width and an eighth of the base height. So 4 across
  // gives exactly units.x pixels and 8 down exactly units.y.
  QRect r = units.ToPixels(4, 8, 229, 151);
  EXPECT_EQ(r.x(), units.x);
  EXPECT_EQ(r.y(), units.y);
  // No tofu: the font has every character of the templates.
  QFontMetrics fm(font);
  // The list holds pointers to the registered templates, so none of them is copied.
  for (const auto* tmpl : {&app_resources::UpgradeDialogTemplate(), &app_resources::AboutBoxTemplate(),
                           &app_resources::RouterCheckTemplate()}) {
    for (const auto& c : tmpl->controls) {
      for (QChar ch : Utf8(c.text)) EXPECT_TRUE(fm.inFont(ch)) << c.id;
    }
  }
}

TEST_F(QtDialogTest, MainDialogRendersWithItsTextsWhileARunShowsProgress) {
  // Declared outside the dialog's body because DDX_Control binds it to the control, and the
  // binding lasts until the dialog ends.
  CComboBox combo;
  CProbeDlg dlg(IDD_UPGRADE_DIALOG, [&combo](CProbeDlg& d) {
    // Checks the template's own texts before the run's texts replace them. The second call further
    // down checks the same layout with the longer run texts.
    CheckLayout(d);
    // The state of a run: title, icon, history, status, percentage, bar.
    CDataExchange dx(&d, FALSE);
    DDX_Control(&dx, IDC_ADDRESS, combo);
    d.SetIcon(LoadIcon(IDR_MAINFRAME), TRUE);
    d.SetIcon(LoadIcon(IDR_MAINFRAME), FALSE);
    d.SetWindowText("ZB-Firmcast" + std::string(REVISION));
    d.GetSystemMenu(FALSE)->AppendMenu(MF_SEPARATOR);
    d.GetSystemMenu(FALSE)->AppendMenu(MF_STRING, IDM_ABOUTBOX, LoadStringText(IDS_ABOUTBOX));
    combo.AddString("192.168.0.1");
    combo.AddString("192.168.10.254");
    combo.SetWindowText("192.168.0.1");
    d.SetDlgItemText(IDC_PASSWORD_LABEL, Sjis("ﾛｸﾞｲﾝﾊﾟｽﾜｰﾄﾞ"));
    d.SetDlgItemText(IDC_LOGIN_PASSWORD, "secret");
    d.CheckDlgButton(IDC_SEPARATE_ADMIN, 1);
    d.SetDlgItemText(IDC_STATUS, Sjis("ファイルを送信しています..."));
    d.SetDlgItemText(IDC_PERCENT, "42");
    d.GetDlgItem(IDC_PROGRESS)->SetPos(42);
    for (int id : {IDC_ADDRESS, IDC_LOGIN_PASSWORD, IDC_ADMIN_PASSWORD, IDC_SEPARATE_ADMIN, IDC_EXECUTE, IDCANCEL})
      d.GetDlgItem(id)->EnableWindow(FALSE);
    // Lets Qt handle its pending events, so that geometry, values and the picture show the changes
    // made above.
    QCoreApplication::processEvents();
    CheckLayout(d);
    auto* bar = qobject_cast<QProgressBar*>(platform::qt::ControlWidget(d, IDC_PROGRESS));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->value(), 42);
    auto* password = qobject_cast<QLineEdit*>(platform::qt::ControlWidget(d, IDC_LOGIN_PASSWORD));
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(platform::qt::ControlWidget(d, IDC_EXECUTE)->isEnabled());
    EXPECT_EQ(platform::qt::DialogWidget(d)->windowTitle(),
              QStringLiteral("ZB-Firmcast <QUARNE ZBN30e Rev. 3.02.15>"));
    EXPECT_TRUE(platform::qt::DialogWidget(d)->windowFlags() & Qt::WindowCloseButtonHint);
    Screenshot(d, "main_dialog_running");
    d.EndDialog(IDCANCEL);
  });
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
}

TEST_F(QtDialogTest, MainDialogAtStartShowsOnePasswordField) {
  CProbeDlg dlg(IDD_UPGRADE_DIALOG, [](CProbeDlg& d) {
    d.SetIcon(LoadIcon(IDR_MAINFRAME), TRUE);
    d.SetWindowText("ZB-Firmcast" + std::string(REVISION));
    d.GetDlgItem(IDC_ADDRESS)->AddString("192.168.0.1");
    d.GetDlgItem(IDC_ADDRESS)->SetWindowText("192.168.0.1");
    // The second password field and its label are hidden, so CheckLayout skips their texts and the
    // picture shows the dialog with one field.
    d.GetDlgItem(IDC_ADMIN_LABEL)->ShowWindow(SW_HIDE);
    d.GetDlgItem(IDC_ADMIN_PASSWORD)->ShowWindow(SW_HIDE);
    d.SetDlgItemText(IDC_PASSWORD_LABEL, Sjis("ﾊﾟｽﾜｰﾄﾞ"));
    d.SetDlgItemText(IDC_PERCENT, "0");
    d.GetDlgItem(IDC_EXECUTE)->EnableWindow(TRUE);
    d.SetDefID(IDC_EXECUTE);
    QCoreApplication::processEvents();
    EXPECT_FALSE(platform::qt::ControlWidget(d, IDC_ADMIN_PASSWORD)->isVisible());
    EXPECT_TRUE(qobject_cast<QPushButton*>(platform::qt::ControlWidget(d, IDC_EXECUTE))->isDefault());
    CheckLayout(d);
    Screenshot(d, "main_dialog_start");
    // The address field does not scroll: typing stops where the field is full.
    auto* combo = qobject_cast<QComboBox*>(platform::qt::ControlWidget(d, IDC_ADDRESS));
    d.GotoDlgCtrl(d.GetDlgItem(IDC_ADDRESS));
    // Each press sent to the widget is first queued, so it has to be pumped before the next one
    // can find the field longer.
    for (int i = 0; i < 60; ++i) {
      QKeyEvent press(QEvent::KeyPress, Qt::Key_9, Qt::NoModifier, QStringLiteral("9"));
      QCoreApplication::sendEvent(combo->lineEdit(), &press);
      AfxPumpMessage();
    }
    std::string typed = d.GetDlgItem(IDC_ADDRESS)->GetText();
    EXPECT_GT(typed.size(), 10u);
    // Sixty presses with a shorter result mean that the field refused the rest. The lower bound of
    // more than 10 makes sure that it still has room for an address.
    EXPECT_LT(typed.size(), 60u);
    EXPECT_EQ(combo->currentText().toStdString(), typed);
    // The text that was accepted must be visible in full, which is what a field without scrolling
    // promises.
    EXPECT_LE(combo->lineEdit()->fontMetrics().horizontalAdvance(combo->currentText()),
              combo->lineEdit()->contentsRect().width());
    d.EndDialog(IDCANCEL);
  });
  dlg.DoModal();
}

// The progress group on the pixels: its frame is the template's rectangle
// with the top border at the caption's middle, broken only behind the
// caption, and the status line and the percentage lie inside the frame.
TEST_F(QtDialogTest, MainDialogProgressGroupFramesItsControlsOnThePixels) {
  CProbeDlg dlg(IDD_UPGRADE_DIALOG, [](CProbeDlg& d) {
    d.SetDlgItemText(IDC_STATUS, Sjis("FROM に書き込みしています..."));
    d.SetDlgItemText(IDC_PERCENT, "100");
    d.GetDlgItem(IDC_PROGRESS)->SetPos(100);
    QCoreApplication::processEvents();
    // The frame is checked on real pixels, so the window has to render at the scale the run asked
    // for.
    EXPECT_EQ(platform::qt::DialogWidget(d)->devicePixelRatio(), RunScale());
    platform::qt::DialogBaseUnits units =
        platform::qt::BaseUnitsFor(platform::qt::DialogFont(app_resources::UpgradeDialogTemplate()));
    QWidget* group = platform::qt::ControlWidget(d, IDC_PROGRESS_GROUP);
    // The rectangle is written in dialog units as in the template and converted with the dialog's
    // own font, so the check holds for whatever base units that font gives.
    EXPECT_EQ(group->geometry(), units.ToPixels(13, 76, 203, 44));
    for (int id : {IDC_STATUS, IDC_PERCENT})
      EXPECT_TRUE(group->geometry().contains(platform::qt::ControlWidget(d, id)->geometry())) << id;
    std::vector<grouptest::FrameOnScreen> frames = grouptest::ExpectGroupBoxesDrawnAsLaidOut(d);
    // Must hold before frames[0] is read below. The dialog has exactly one group box.
    ASSERT_EQ(frames.size(), 1u);
    std::printf("progress group: %s\n", frames[0].Describe().c_str());
    Screenshot(d, "main_dialog_progress_group");
    d.EndDialog(IDCANCEL);
  });
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
}

TEST_F(QtDialogTest, AboutBoxRendersIconVersionAndTexts) {
  CProbeDlg dlg(IDD_ABOUTBOX, [](CProbeDlg& d) {
    d.SetDlgItemText(IDC_VERSION, "0.80b");
    d.SetDlgItemText(IDC_ABOUT_FIRMWARE, Sjis("ファームウェア: 983,040 バイト"));
    QCoreApplication::processEvents();
    CheckLayout(d);
    auto* icon = qobject_cast<QLabel*>(platform::qt::ControlWidget(d, IDC_ABOUT_ICON));
    ASSERT_NE(icon, nullptr);
    // Shows that an icon was loaded and at the expected size, since a missing picture would have
    // the width 0.
    EXPECT_EQ(icon->pixmap().width(), 32);
    Screenshot(d, "about_box");
    // Enter presses the default OK button, which ends the box.
    platform::input::PressKey(d.GetSafeHwnd(), VK_RETURN);
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
}

TEST_F(QtDialogTest, RouterCheckHasNoCloseBoxAndShowsTheFailureHint) {
  CProbeDlg dlg(IDD_ROUTER_CHECK, [](CProbeDlg& d) {
    QWidget* window = platform::qt::DialogWidget(d);
    EXPECT_FALSE(window->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_EQ(d.GetSystemMenu(FALSE), nullptr);
    d.SetWindowText("ZB-Firmcast" + std::string(REVISION));
    // The layout is checked twice, once with the short searching text and once with the long
    // failure hint, because the same controls have to hold both.
    CheckLayout(d);
    Screenshot(d, "router_check_searching");
    d.SetDlgItemText(IDC_CHECK_STATUS, Sjis("ﾙｰﾀからの応答がありません"));
    d.SetDlgItemText(IDC_CHECK_HINT, Sjis("ルータ／PC間のケーブルの接続とそれぞれの\r\nネットワークの設定及び、"
                                          "本ソフトウェアで指定\r\nしている[ﾙｰﾀのｱﾄﾞﾚｽ]を確認してください。"));
    d.GetDlgItem(IDOK)->EnableWindow(TRUE);
    QCoreApplication::processEvents();
    CheckLayout(d);
    Screenshot(d, "router_check_failed");
    // A close request from the window manager becomes WM_CLOSE, then IDCANCEL.
    window->close();
  });
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
}

TEST_F(QtDialogTest, MessageBoxRendersAndIsAnsweredThroughTheQueue) {
  platform::SetMessageBoxHandler([](const platform::MessageBoxRecord& box) {
    // The box is a dialog of the same kind as the others, so its widgets can be looked up by
    // control id and checked with CheckLayout.
    auto* dialog = dynamic_cast<CDialog*>(CWnd::FromHandle(box.box));
    ASSERT_NE(dialog, nullptr);
    QCoreApplication::processEvents();
    CheckLayout(*dialog);
    Screenshot(*dialog, "message_box");
    // The user clicks OK on the screen.
    auto* ok = platform::qt::ControlWidget(*dialog, IDOK);
    // Qt wants the position both inside the widget and on the screen, so the centre is mapped for
    // the second argument.
    QPointF center = QRectF(ok->rect()).center();
    QMouseEvent press(QEvent::MouseButtonPress, center, ok->mapToGlobal(center), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, center, ok->mapToGlobal(center), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(ok, &press);
    QCoreApplication::sendEvent(ok, &release);
  });
  CProbeDlg dlg(IDD_ROUTER_CHECK, [](CProbeDlg& d) {
    std::string text = Sjis("相手先からｴﾗｰ通知がありました") + "\n<File not found>";
    // Blocks until the click queued by the handler is dispatched. The handler itself runs inside
    // this call.
    EXPECT_EQ(AfxMessageBox(text, MB_ICONEXCLAMATION), IDOK);
    d.EndDialog(IDOK);
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
  ASSERT_EQ(platform::MessageBoxHistory().size(), 1u);
  EXPECT_EQ(platform::MessageBoxHistory()[0].caption, "ZB-Firmcast");
}

// Every template, registered in each language, shows and fits its own texts.
TEST_F(QtDialogTest, EveryTemplateFitsItsTextsInBothLanguages) {
  for (UiLanguage language : {UiLanguage::JAPANESE, UiLanguage::ENGLISH}) {
    // The language is set before registering, so the templates registered next, and the texts
    // checked with them, are those of this language.
    SetUiLanguage(language);
    app_resources::RegisterAppResources();
    for (UINT id : {IDD_UPGRADE_DIALOG, IDD_ABOUTBOX, IDD_ROUTER_CHECK}) {
      SCOPED_TRACE(id);
      CProbeDlg dlg(id, [](CProbeDlg& d) {
        CheckLayout(d);
        d.EndDialog(IDCANCEL);
      });
      dlg.DoModal();
    }
  }
  // Language and resources are shared by the whole process, so they are put back for the tests
  // that follow. The string checked below shows that Japanese is active again.
  SetUiLanguage(UiLanguage::JAPANESE);
  app_resources::RegisterAppResources();
  EXPECT_EQ(Utf8(LoadStringText(IDS_ABOUTBOX)).toStdString(), "ﾊﾞｰｼﾞｮﾝ情報(ZBFirmcast) (&A)...");
}

// A box shows its text as it is ("&" is no mnemonic marker there), and a
// long text is broken into lines so that the box, OK included, stays within
// two thirds of the screen.
TEST_F(QtDialogTest, MessageBoxTextIsLiteralAndALongTextIsWrapped) {
  std::string longText;
  // Adds numbered phrases until the text has at least 1000 bytes. The spaces in it give the
  // wrapping natural places to break.
  for (int i = 0; longText.size() < 1000; ++i) longText += "block " + std::to_string(i) + " rejected by flash; ";
  // The 300 letters without a space cannot be broken at a word, so the line has to be split
  // between characters, without tearing a two-byte character apart.
  std::string sjisLong = Sjis("ﾌﾗｯｼｭ書き込みｴﾗｰ") + std::string(300, 'x') + Sjis("全角の文字が続きます") + "end";
  struct Case {
    const char* name;
    std::string extra;
  };
  const Case cases[] = {
      {"ampersand", "Read & write error && more"},
      {"1,000 bytes of words", longText},
      {"one long word and Shift_JIS", sjisLong},
  };
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared in every round so that the history holds just this case's box when it is counted at
    // the end.
    platform::ClearMessageBoxHistory();
    const std::string text = Sjis("相手先からｴﾗｰ通知がありました") + "\n<" + c.extra + ">";
    // Captures the text and the case of this round by reference. Each round installs its own
    // handler before its box opens, so a handler is not used with the data of a past round.
    platform::SetMessageBoxHandler([&](const platform::MessageBoxRecord& box) {
      auto* dialog = dynamic_cast<CDialog*>(CWnd::FromHandle(box.box));
      ASSERT_NE(dialog, nullptr);
      QCoreApplication::processEvents();
      CheckLayout(*dialog);
      QWidget* window = platform::qt::DialogWidget(*dialog);
      QWidget* ok = platform::qt::ControlWidget(*dialog, IDOK);
      QWidget* label = platform::qt::ControlWidget(*dialog, platform::IDC_MESSAGE_TEXT);
      // The 1 allows for rounding, as the integer division of the screen width drops a fraction.
      EXPECT_LE(window->width(), screen.width() * 2 / 3 + 1);
      EXPECT_TRUE(window->rect().contains(ok->geometry()));
      // Every byte of the text is shown; only line breaks (for a space or
      // between two characters) were added.
      QString shown = ShownText(label);
      QString expected = Utf8(text);
      // The same number of ampersands on both sides means that none was taken for a mnemonic
      // marker and swallowed.
      EXPECT_EQ(shown.count(QLatin1Char('&')), expected.count(QLatin1Char('&')));
      // Wrapping may replace a space by a line break or insert a break within a word. Removing
      // both kinds on both sides leaves the characters that must be unchanged.
      EXPECT_EQ(QString(shown).remove(QLatin1Char('\n')).remove(QLatin1Char(' ')),
                QString(expected).remove(QLatin1Char('\n')).remove(QLatin1Char(' ')));
      if (c.extra.size() > 100) {
        Screenshot(*dialog, "message_box_long_text");
        // One break belongs to the message itself, so more than 3 means that the wrapping added
        // several of its own.
        EXPECT_GT(shown.count(QLatin1Char('\n')), 3);
      }
      platform::AnswerMessageBox(box.box);
    });
    CProbeDlg dlg(IDD_ROUTER_CHECK, [&](CProbeDlg& d) {
      EXPECT_EQ(AfxMessageBox(text, MB_ICONEXCLAMATION), IDOK);
      d.EndDialog(IDOK);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    ASSERT_EQ(platform::MessageBoxHistory().size(), 1u);
    EXPECT_EQ(platform::MessageBoxHistory()[0].text, text);  // the box's own record keeps the text whole
  }
}

// Qt input for the sample dialog: every press waits in the queue.
class QtInputTest : public QtDialogTest {
 protected:
  // sendEvent delivers at once, but the front end puts the press into the message queue. The
  // widget changes only when a later pump dispatches it.
  static void Key(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QCoreApplication::sendEvent(w, &press);
    QCoreApplication::sendEvent(w, &release);
  }
  static void ClickWidget(QWidget* w) {
    QPointF center = QRectF(w->rect()).center();
    QMouseEvent press(QEvent::MouseButtonPress, center, w->mapToGlobal(center), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, center, w->mapToGlobal(center), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(w, &press);
    QCoreApplication::sendEvent(w, &release);
  }
  // Looks before each pump, because AfxPumpMessage would wait for a message if the queue were
  // empty.
  static void PumpAll() {
    MSG msg;
    while (PeekMessage(&msg, 0, 0, 0, PM_NOREMOVE)) AfxPumpMessage();
  }
  // Removes key presses, left clicks and commands undispatched and returns how many there were,
  // while other messages are handled as usual. It ends as soon as the queue is empty.
  static int ThrowAwayInput() {
    int n = 0;
    MSG msg;
    while (PeekMessage(&msg, 0, 0, 0, PM_NOREMOVE)) {
      UINT m = msg.message;
      if (m == WM_KEYDOWN || m == WM_SYSKEYDOWN || m == WM_COMMAND || m == WM_SYSCOMMAND || m == WM_LBUTTONDOWN ||
          m == WM_LBUTTONDBLCLK) {
        PeekMessage(&msg, 0, 0, 0, PM_REMOVE);
        ++n;
      } else {
        AfxPumpMessage();
      }
    }
    return n;
  }
};

TEST_F(QtInputTest, KeyPressArrivesAsQueuedKeyDownAndCanBeThrownAway) {
  CSampleDlg dlg;
  dlg.onInit = [](CSampleDlg& d) {
    d.Then([&d] {
      auto* edit = qobject_cast<QLineEdit*>(platform::qt::ControlWidget(d, IDC_SAMPLE_NAME));
      ASSERT_NE(edit, nullptr);
      d.GotoDlgCtrl(d.GetDlgItem(IDC_SAMPLE_NAME));

      QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
      QCoreApplication::sendEvent(edit, &press);
      EXPECT_EQ(edit->text(), QString());  // swallowed: it waits in the queue
      MSG msg;
      ASSERT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_NOREMOVE));
      // The queued message carries the virtual key and the edit's own handle, so code that filters
      // messages can recognise it like any other key press.
      EXPECT_EQ(msg.message, static_cast<UINT>(WM_KEYDOWN));
      EXPECT_EQ(msg.wParam, static_cast<WPARAM>('A'));
      EXPECT_EQ(msg.hwnd, d.Item(IDC_SAMPLE_NAME));
      AfxPumpMessage();  // dispatched: replayed to the widget
      EXPECT_EQ(edit->text(), QStringLiteral("a"));
      EXPECT_EQ(d.GetDlgItem(IDC_SAMPLE_NAME)->GetText(), "a");
      EXPECT_EQ(CountCommands(d, IDC_SAMPLE_NAME, EN_CHANGE), 1);

      // A wait that throws input away: the key press and a click are lost.
      Key(edit, Qt::Key_B, Qt::NoModifier, QStringLiteral("b"));
      ClickWidget(platform::qt::ControlWidget(d, IDC_SAMPLE_GO));
      // The key press and the button press count as one each. The two releases are not among the
      // filtered messages and add nothing.
      EXPECT_EQ(ThrowAwayInput(), 2);
      QCoreApplication::processEvents();
      EXPECT_EQ(edit->text(), QStringLiteral("a"));
      EXPECT_EQ(CountCommands(d, IDC_SAMPLE_GO, BN_CLICKED), 0);

      // Outside such a wait the same input works; a Japanese character the
      // edit receives is kept in Shift_JIS.
      Key(edit, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("ﾙ"));
      ClickWidget(platform::qt::ControlWidget(d, IDC_SAMPLE_GO));
      PumpAll();
      // The half-width character is one byte in Shift_JIS, so it follows the "a" as a single D9.
      EXPECT_EQ(d.GetDlgItem(IDC_SAMPLE_NAME)->GetText(), "a\xD9");
      EXPECT_EQ(CountCommands(d, IDC_SAMPLE_GO, BN_CLICKED), 1);
      d.EndDialog(IDOK);
    });
  };
  EXPECT_EQ(dlg.DoModal(), IDOK);
}

TEST_F(QtInputTest, DialogKeysFromTheScreenTabEnterAltMnemonicsAndComboPick) {
  CSampleDlg dlg;
  dlg.onInit = [](CSampleDlg& d) {
    d.Then([&d] {
      QWidget* window = platform::qt::DialogWidget(d);
      QWidget* combo = platform::qt::ControlWidget(d, IDC_SAMPLE_COMBO);
      d.GetDlgItem(IDC_SAMPLE_COMBO)->AddString("10.0.0.1");
      d.GetDlgItem(IDC_SAMPLE_COMBO)->AddString("10.0.0.2");
      // There may be no focused widget on the offscreen platform. The window then takes the key
      // and the dialog moves the focus itself.
      QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : window;
      Key(focus, Qt::Key_Tab);
      PumpAll();
      EXPECT_EQ(d.GetFocus(), d.Item(IDC_SAMPLE_NAME));
      Key(platform::qt::ControlWidget(d, IDC_SAMPLE_NAME), Qt::Key_S, Qt::AltModifier);
      PumpAll();
      // Read once from the dialog layer and once from the widget, to show that the two states
      // agree after the mnemonic.
      EXPECT_EQ(d.IsDlgButtonChecked(IDC_SAMPLE_CHECK), 1u);
      EXPECT_TRUE(qobject_cast<QCheckBox*>(platform::qt::ControlWidget(d, IDC_SAMPLE_CHECK))->isChecked());
      Key(window, Qt::Key_A, Qt::AltModifier);  // the system menu's About item
      Key(window, Qt::Key_Return);             // the default button
      PumpAll();
      EXPECT_EQ(d.sysCommands, (std::vector<UINT>{IDM_SAMPLE_ABOUT}));
      // A right click offers the system menu's items as a context menu.
      QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(5, 5), window->mapToGlobal(QPoint(5, 5)));
      QCoreApplication::sendEvent(window, &menuEvent);
      QMenu* menu = window->findChild<QMenu*>();
      ASSERT_NE(menu, nullptr);
      QAction* about = nullptr;
      for (QAction* action : menu->actions())
        if (action->text() == QStringLiteral("&About...")) about = action;
      ASSERT_NE(about, nullptr);
      about->trigger();
      // trigger does not close the menu by itself, so it is closed here before the remaining keys
      // are sent.
      menu->close();
      PumpAll();
      // One entry from Alt+A and one from the context menu, since both routes end in the same
      // system command.
      EXPECT_EQ(d.sysCommands, (std::vector<UINT>{IDM_SAMPLE_ABOUT, IDM_SAMPLE_ABOUT}));
      EXPECT_EQ(CountCommands(d, IDC_SAMPLE_GO, BN_CLICKED), 1);
      // Keyboard pick in the closed combo box: selection told first, text after.
      d.GotoDlgCtrl(d.GetDlgItem(IDC_SAMPLE_COMBO));
      Key(combo, Qt::Key_Down);
      PumpAll();
      // Nothing was selected before, so Down goes to the first item, index 0.
      EXPECT_EQ(d.GetDlgItem(IDC_SAMPLE_COMBO)->GetCurSel(), 0);
      EXPECT_EQ(d.GetDlgItem(IDC_SAMPLE_COMBO)->GetText(), "10.0.0.1");
      ASSERT_EQ(CountCommands(d, IDC_SAMPLE_COMBO, CBN_SELCHANGE), 1);
      Key(window, Qt::Key_Escape);
    });
  };
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
}

TEST_F(QtInputTest, WaitCursorAndWaiterOnQtsLoop) {
  platform::BeginWaitCursor();
  ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
  platform::EndWaitCursor();
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

  // A datagram wakes the loop through a socket notifier; a Qt timer that
  // posts a message wakes it through the dispatcher; waits do not spin.
  struct Receiver : CAsyncSocket {
    int received = 0;
    void OnReceive(int) override {
      char buf[64];
      std::string from;
      UINT port = 0;
      if (ReceiveFrom(buf, sizeof buf, from, port) > 0) ++received;
    }
  } receiver;
  CAsyncSocket sender;
  // Port 0 lets the system choose a free port, so runs side by side do not collide. GetSockName
  // below reads the port to send to.
  ASSERT_TRUE(receiver.Create(0, SOCK_DGRAM_KIND, FD_READ, "127.0.0.1"));
  ASSERT_TRUE(sender.Create(0, SOCK_DGRAM_KIND, FD_READ | FD_WRITE, "127.0.0.1"));
  std::string address;
  UINT port = 0;
  receiver.GetSockName(address, port);
  // The send comes from a Qt timer while the loop is already waiting, so the datagram itself has
  // to wake it.
  QTimer::singleShot(30, [&] { sender.SendTo("x", 1, port, "127.0.0.1"); });
  std::uint64_t waitsBefore = loop.WaitCount();
  while (receiver.received == 0) AfxPumpMessage();
  // A loop that polled for 30 ms would count far more waits. The limit of 20 leaves room for a few
  // unrelated wake-ups.
  EXPECT_LT(loop.WaitCount() - waitsBefore, 20u);

  struct Target : CWnd {
    int got = 0;
    // Posted messages are delivered through a window handle, so the object needs one before the
    // timer fires.
    Target() { CreateHandle(); }
    LRESULT WindowProc(UINT message, WPARAM, LPARAM) override {
      if (message == WM_USER + 5) ++got;
      return 0;
    }
  } target;
  QTimer::singleShot(30, [&] { target.PostMessage(WM_USER + 5); });
  waitsBefore = loop.WaitCount();
  while (target.got == 0) AfxPumpMessage();
  EXPECT_LT(loop.WaitCount() - waitsBefore, 20u);
}

}  // namespace

int main(int argc, char** argv) {
  // Has to come before QApplication, which picks its platform plugin when it is built. A value
  // that is already set is kept, so the tests can also run on a real screen.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Widgets need a living application object, so it is created here and stays until all tests have
  // run.
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
