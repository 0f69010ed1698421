/*
 * Runs a message box as an ordinary modal dialog whose template is computed from the text. One
 * shared state object holds the title, history, handler, open boxes and width limit. While it
 * initializes, a box enters itself in the open list and the history, then the handler is called
 * or, with neither handler nor view, the box answers itself. An answer is only a queued click, so
 * the box ends later, when its modal loop dispatches that click.
 */
#include "platform/message_box.h"

#include <algorithm>
#include <utility>

#include "platform/dialog.h"
#include "platform/dialog_input.h"
#include "platform/dialog_view.h"
#include "platform/message_loop.h"

namespace platform {
namespace {

struct BoxState {
  std::string title = "ZB-Firmcast";
  std::vector<MessageBoxRecord> history;
  MessageBoxHandler handler;
  // Handles of the running boxes in opening order; the last is the innermost.
  std::vector<HWND> open;
  // Two thirds of a 1024-pixel-wide screen, until a front end says better.
  int maxWidth = 420;
};
BoxState& State() {
  static BoxState state;
  return state;
}

const char* const BOX_TEMPLATE_NAME = "MESSAGE_BOX";

// "ＭＳ Ｐゴシック"
const char* const BOX_FONT = "\x82\x6c\x82\x72\x20\x82\x6f\x83\x53\x83\x56\x83\x62\x83\x4e";

// A box: the template's icon, text and OK button, answered by input.
class CMessageBoxDialog final : public CDialog {
 public:
  CMessageBoxDialog(const DialogTemplate& tmpl, CWnd* owner, MessageBoxRecord record)
      : CDialog(tmpl, owner), m_record(std::move(record)) {}

  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    if (CDialogControl* ok = GetDlgItem(IDOK)) GotoDlgCtrl(ok);
    // The record was built before the dialog, so the handle is filled in here, before the copy
    // goes into the history.
    m_record.box = GetSafeHwnd();
    BoxState& state = State();
    state.open.push_back(m_record.box);
    state.history.push_back(m_record);
    if (state.handler) {
      MessageBoxHandler handler = state.handler;  // the handler may replace itself
      handler(m_record);
    } else if (View() == nullptr) {
      // Without a handler or a screen nobody would press OK and DoModal would keep waiting. The
      // handle must already be in the open list, because AnswerMessageBox refuses any other.
      AnswerMessageBox(m_record.box);
    }
    // FALSE keeps the focus set above instead of asking for the first tab stop.
    return FALSE;
  }
  void OnOK() override { EndDialog(IDOK); }
  // Cancelling gives IDOK as well, since OK is the only answer a box offers.
  void OnCancel() override { EndDialog(IDOK); }
  void OnDestroy() override {
    auto& open = State().open;
    open.erase(std::remove(open.begin(), open.end(), m_record.box), open.end());
  }

 private:
  MessageBoxRecord m_record;
};

std::vector<std::string> SplitLines(const std::string& text) {
  // Starting with one empty line means empty text still yields a line, and a final newline yields
  // an empty last one.
  std::vector<std::string> lines(1);
  // Going byte by byte cannot cut a character here: Shift_JIS trail bytes start at 0x40, above
  // both line-end codes.
  for (char c : text) {
    if (c == '\n') {
      lines.emplace_back();
    } else if (c != '\r') {
      lines.back() += c;
    }
  }
  return lines;
}

bool IsSjisLeadByte(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// Breaks a line into pieces of at most maxBytes bytes: after the last space
// that fits (the space itself is dropped), else after the last whole
// character that fits.
void AppendWrapped(const std::string& line, std::size_t maxBytes, std::vector<std::string>& out) {
  std::size_t start = 0;
  while (line.size() - start > maxBytes) {
    std::size_t end = start;  // the end of the last whole character that fits
    std::size_t space = std::string::npos;
    for (std::size_t i = start; i < line.size();) {
      // A lead byte at the very end has no partner and counts as one byte.
      std::size_t width = IsSjisLeadByte(static_cast<unsigned char>(line[i])) && i + 1 < line.size() ? 2 : 1;
      if (i + width - start > maxBytes) break;
      // A space at the start is no break point, as it would produce an empty piece.
      if (line[i] == ' ' && i > start) space = i;
      i += width;
      end = i;
    }
    if (end == start) end = start + 1;  // never stall
    // With maxBytes 6, "abc defgh" fits up to "abc de"; the space at 3 wins, giving "abc" and then
    // "defgh".
    if (space != std::string::npos) {
      out.push_back(line.substr(start, space - start));
      start = space + 1;
    } else {
      out.push_back(line.substr(start, end - start));
      start = end;
    }
  }
  // The remainder is added even when empty, so blank lines keep their height.
  out.push_back(line.substr(start));
}

}  // namespace

void SetMessageBoxMaxWidth(int dialogUnits) { State().maxWidth = std::max(dialogUnits, 120); }
int MessageBoxMaxWidth() { return State().maxWidth; }

void SetApplicationTitle(const std::string& sjisTitle) { State().title = sjisTitle; }
const std::string& ApplicationTitle() { return State().title; }

const std::vector<MessageBoxRecord>& MessageBoxHistory() { return State().history; }
void ClearMessageBoxHistory() { State().history.clear(); }
void SetMessageBoxHandler(MessageBoxHandler handler) { State().handler = std::move(handler); }

bool AnswerMessageBox(HWND box) {
  auto& open = State().open;
  // Checked first, so a closed box or some other window is refused without being looked up.
  if (std::find(open.begin(), open.end(), box) == open.end()) return false;
  auto* dialog = dynamic_cast<CDialog*>(CWnd::FromHandle(box));
  if (dialog == nullptr) return false;
  CDialogControl* ok = dialog->GetDlgItem(IDOK);
  return ok != nullptr && input::Click(ok->GetSafeHwnd());
}

HWND OpenMessageBox() { return State().open.empty() ? 0 : State().open.back(); }

bool IsMessageBoxTemplate(const DialogTemplate& tmpl) { return tmpl.name == BOX_TEMPLATE_NAME; }

DialogTemplate MessageBoxTemplate(const std::string& text, const std::string& caption, UINT style) {
  // Sizes in dialog units: a line of text is 8 units high, and a Shift_JIS
  // byte takes about 4 units (a full-width character is two bytes).
  bool icon = (style & MB_ICONMASK) != 0;
  int textX = icon ? 41 : 12;
  // A long text (a router's error text may hold about 1,000 bytes) is
  // broken into lines so that the box stays within its widest.
  const std::size_t maxBytes = static_cast<std::size_t>(std::max((State().maxWidth - textX - 12 - 6) / 4, 10));
  std::vector<std::string> lines;
  for (const std::string& line : SplitLines(text)) AppendWrapped(line, maxBytes, lines);
  std::string shown;
  std::size_t widest = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) shown += '\n';
    shown += lines[i];
    widest = std::max(widest, lines[i].size());
  }
  int textW = std::max<int>(static_cast<int>(widest) * 4 + 6, 40);
  int textH = static_cast<int>(lines.size()) * 8 + 2;
  // Centres short text on the 20-unit icon: one line is 10 high, so it starts at 10 + 5 = 15.
  int textY = icon && textH < 20 ? 10 + (20 - textH) / 2 : 10;
  int contentBottom = std::max(textY + textH, icon ? 30 : 0);
  // The caption is not wrapped, so a long one can push the box past the maximum width.
  int cx = std::max({textX + textW + 12, 90, static_cast<int>(caption.size()) * 4 + 50});
  int buttonY = contentBottom + 9;

  DialogTemplate tmpl;
  tmpl.id = 0;
  tmpl.name = BOX_TEMPLATE_NAME;
  tmpl.caption = caption;
  tmpl.cx = cx;
  tmpl.cy = buttonY + 14 + 7;
  tmpl.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFOREGROUND;
  tmpl.fontFace = BOX_FONT;
  tmpl.fontPoints = 9;
  if (icon) {
    ControlTemplate c;
    c.id = IDC_MESSAGE_ICON;
    c.kind = ControlKind::ICON;
    c.x = 10;
    c.y = 10;
    c.cx = 21;
    c.cy = 20;
    c.iconId = IDI_WARNING;
    tmpl.controls.push_back(c);
  }
  ControlTemplate label;
  label.id = IDC_MESSAGE_TEXT;
  label.kind = ControlKind::LABEL;
  label.text = shown;
  // The text is arbitrary, so an ampersand in it must not become a mnemonic.
  label.style = WS_VISIBLE | SS_NOPREFIX;
  label.x = textX;
  label.y = textY;
  label.cx = textW;
  label.cy = textH;
  tmpl.controls.push_back(label);
  ControlTemplate ok;
  ok.id = IDOK;
  ok.kind = ControlKind::PUSH_BUTTON;
  ok.text = "OK";
  ok.x = (cx - 50) / 2;
  ok.y = buttonY;
  ok.cx = 50;
  ok.cy = 14;
  ok.style = WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON;
  tmpl.controls.push_back(ok);
  return tmpl;
}

}  // namespace platform

int MessageBox(HWND owner, const std::string& text, const std::string& caption, UINT style) {
  CWnd* ownerWnd = owner != 0 ? CWnd::FromHandle(owner) : nullptr;
  // Reached for owner 0 and for a handle that matches no window; the innermost running dialog then
  // becomes the owner and takes no input meanwhile.
  if (ownerWnd == nullptr) ownerWnd = CDialog::ActiveModal();
  platform::MessageBoxRecord record{text, caption, style, ownerWnd ? ownerWnd->GetSafeHwnd() : 0, 0};
  platform::CMessageBoxDialog box(platform::MessageBoxTemplate(text, caption, style), ownerWnd, std::move(record));
  box.DoModal();
  // The DoModal result is ignored, so callers get IDOK even when a quit message ended the box.
  return IDOK;
}

int AfxMessageBox(const std::string& text, UINT style) {
  CDialog* active = CDialog::ActiveModal();
  return MessageBox(active ? active->GetSafeHwnd() : 0, text, platform::ApplicationTitle(), style);
}
