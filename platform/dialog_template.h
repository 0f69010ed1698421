// Dialog templates as data: the window's caption, size and style and, in
// template order, its controls with id, kind, initial text, position and
// style. Template order is also the tab order of the controls that carry
// WS_TABSTOP. Positions and sizes are in dialog units (a quarter of the
// font's average character width horizontally, an eighth of its height
// vertically). Texts are Shift_JIS bytes.
#pragma once

#include <string>
#include <vector>

#include "platform/win_types.h"

namespace platform {

enum class ControlKind {
  LABEL,        // static text; "&X" in its text gives the next control a mnemonic
  ICON,         // static picture showing an icon resource (iconId)
  EDIT,         // edit field (single or multi-line)
  PUSH_BUTTON,  // push button; BS_DEFPUSHBUTTON makes it the default
  CHECK_BOX,    // automatic check box: a click toggles it
  COMBO_BOX,    // drop-down combo box: editable text field and a list
  PROGRESS,     // progress bar
  GROUP_BOX,    // frame with a caption around other controls
};

// Window styles (any kind).
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_DISABLED = 0x08000000;
constexpr DWORD WS_CAPTION = 0x00C00000;  // title bar
constexpr DWORD WS_BORDER = 0x00800000;
constexpr DWORD WS_VSCROLL = 0x00200000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_GROUP = 0x00020000;
constexpr DWORD WS_TABSTOP = 0x00010000;

// Dialog styles.
constexpr DWORD DS_MODALFRAME = 0x0080;
constexpr DWORD DS_SETFOREGROUND = 0x0200;
constexpr DWORD WS_EX_APPWINDOW = 0x00040000;  // in DialogTemplate::exStyle

// Edit styles.
constexpr DWORD ES_LEFT = 0x0000;
constexpr DWORD ES_RIGHT = 0x0002;
constexpr DWORD ES_MULTILINE = 0x0004;
constexpr DWORD ES_PASSWORD = 0x0020;
constexpr DWORD ES_AUTOVSCROLL = 0x0040;
constexpr DWORD ES_AUTOHSCROLL = 0x0080;
constexpr DWORD ES_READONLY = 0x0800;
constexpr DWORD ES_WANTRETURN = 0x1000;

// Button styles.
constexpr DWORD BS_DEFPUSHBUTTON = 0x0001;

// Static styles.
constexpr DWORD SS_LEFT = 0x0000;
constexpr DWORD SS_NOPREFIX = 0x0080;  // "&" is shown as it is, not as a mnemonic marker

// Combo box styles.
constexpr DWORD CBS_DROPDOWN = 0x0002;
constexpr DWORD CBS_AUTOHSCROLL = 0x0040;  // without it typed text is limited to what fits

struct ControlTemplate {
  int id = 0;                 // -1 for labels nobody addresses
  ControlKind kind = ControlKind::LABEL;
  std::string text;           // Shift_JIS
  int x = 0, y = 0, cx = 0, cy = 0;  // dialog units; a combo box's cy includes its dropped list
  DWORD style = WS_VISIBLE;
  UINT iconId = 0;            // ICON: the icon resource shown
  // A status line: a screen reader speaks each new text the program puts
  // in it, without moving the focus.
  bool statusLine = false;
};

struct DialogTemplate {
  UINT id = 0;
  std::string name;           // e.g. "IDD_ABOUTBOX" (for diagnostics)
  std::string caption;        // Shift_JIS
  int cx = 0, cy = 0;         // dialog units
  DWORD style = WS_POPUP | WS_CAPTION | DS_MODALFRAME;
  DWORD exStyle = 0;
  std::string fontFace;       // Shift_JIS, as written in the template
  int fontPoints = 9;
  std::vector<ControlTemplate> controls;  // template order = tab order

  const ControlTemplate* FindControl(int controlId) const {
    for (const ControlTemplate& c : controls)
      if (c.id == controlId) return &c;
    return nullptr;
  }
  void MarkStatusLine(int controlId) {
    for (ControlTemplate& c : controls)
      if (c.id == controlId) c.statusLine = true;
  }
};

}  // namespace platform
