// User input as messages. Every key press, click and list pick, whether it
// comes from a test (headless) or from the screen (Qt), is a message posted
// to the queue of the loop, addressed to a control's (or the dialog's)
// handle. A key press addressed to a dialog goes to its focused control
// when it is dispatched.
//
// Encoding:
//   WM_KEYDOWN / WM_SYSKEYDOWN (Alt held) / WM_KEYUP / WM_SYSKEYUP:
//     wParam  virtual key code (VK_*); VK_PACKET for a typed character
//     lParam  bits 0-15  the typed character's Shift_JIS code (VK_PACKET
//                        only; a double-byte character has its lead byte in
//                        bits 8-15)
//             KEYF_SHIFT, KEYF_CONTROL, KEYF_ALT modifier bits
//             bits 32-62 the front end's replay token (0: none)
//   WM_LBUTTONDOWN / WM_LBUTTONUP / WM_LBUTTONDBLCLK:
//     wParam  MK_LBUTTON, plus MK_LISTITEM for a pick from a combo box list
//     lParam  MK_LISTITEM: the item index in bits 0-15; token in bits 32-62
#pragma once

#include <string_view>

#include "platform/win_types.h"

constexpr UINT VK_BACK = 0x08;
constexpr UINT VK_CONTROL = 0x11;
constexpr UINT VK_END = 0x23;
constexpr UINT VK_HOME = 0x24;
constexpr UINT VK_LEFT = 0x25;
constexpr UINT VK_RIGHT = 0x27;
constexpr UINT VK_DELETE = 0x2E;
constexpr UINT VK_F4 = 0x73;
constexpr UINT VK_PACKET = 0xE7;

constexpr WPARAM MK_LBUTTON = 0x0001;
constexpr WPARAM MK_LISTITEM = 0x1000;

namespace platform {

constexpr LPARAM KEYF_SHIFT = LPARAM{1} << 25;
constexpr LPARAM KEYF_CONTROL = LPARAM{1} << 26;
constexpr LPARAM KEYF_ALT = LPARAM{1} << 29;
// A key pressed while a combo box's list is dropped down: it belongs to the
// list, so dialog keyboard handling leaves it alone.
constexpr LPARAM KEYF_DROPPED_LIST = LPARAM{1} << 27;
constexpr int INPUT_TOKEN_SHIFT = 32;
constexpr LPARAM INPUT_TOKEN_MASK = LPARAM{0x7FFFFFFF} << INPUT_TOKEN_SHIFT;

constexpr bool IsInputMessage(UINT message) {
  return message == WM_KEYDOWN || message == WM_KEYUP || message == WM_SYSKEYDOWN || message == WM_SYSKEYUP ||
         message == WM_CHAR || message == WM_LBUTTONDOWN || message == WM_LBUTTONUP ||
         message == WM_LBUTTONDBLCLK;
}
constexpr std::uint32_t InputToken(LPARAM lParam) {
  return static_cast<std::uint32_t>((lParam & INPUT_TOKEN_MASK) >> INPUT_TOKEN_SHIFT);
}

namespace input {

// Posts one key press (WM_KEYDOWN; WM_SYSKEYDOWN when mods holds KEYF_ALT).
// For letters use the capital letter's code ('A').
bool PressKey(HWND target, UINT vk, LPARAM mods = 0);
// Posts one VK_PACKET key press per character of a Shift_JIS text.
bool Type(HWND target, std::string_view sjisText);
// Posts a left click (button down, button up).
bool Click(HWND control);
// Posts a left double click (down, up, double click, up).
bool DoubleClick(HWND control);
// Posts a pick of list item index from a combo box's dropped list.
bool PickListItem(HWND combo, int index);
// Posts what choosing a system menu item does (WM_SYSCOMMAND(id)).
bool ChooseSystemMenuItem(HWND dialog, UINT_PTR id);

}  // namespace input
}  // namespace platform
