/*
 * Turns simulated user actions into posted messages, so nothing takes effect until the loop
 * dispatches them, and a true result means only that posting succeeded.
 */
#include "platform/dialog_input.h"

#include "platform/message_loop.h"
#include "platform/sjis_text.h"

namespace platform::input {

bool PressKey(HWND target, UINT vk, LPARAM mods) {
  UINT message = (mods & KEYF_ALT) ? WM_SYSKEYDOWN : WM_KEYDOWN;
  return ::PostMessage(target, message, vk, mods) != FALSE;
}

bool Type(HWND target, std::string_view sjisText) {
  std::size_t pos = 0;
  while (pos < sjisText.size()) {
    std::size_t len = SjisCharLength(sjisText, pos);
    unsigned code = static_cast<unsigned char>(sjisText[pos]);
    if (len == 2) code = (code << 8) | static_cast<unsigned char>(sjisText[pos + 1]);
    // A failed post stops the typing here, with the characters before it already queued.
    if (!::PostMessage(target, WM_KEYDOWN, VK_PACKET, static_cast<LPARAM>(code))) return false;
    pos += len;
  }
  return true;
}

bool Click(HWND control) {
  return ::PostMessage(control, WM_LBUTTONDOWN, MK_LBUTTON, 0) && ::PostMessage(control, WM_LBUTTONUP, 0, 0);
}

bool DoubleClick(HWND control) {
  return Click(control) && ::PostMessage(control, WM_LBUTTONDBLCLK, MK_LBUTTON, 0) &&
         ::PostMessage(control, WM_LBUTTONUP, 0, 0);
}

bool PickListItem(HWND combo, int index) {
  // Masking keeps the index in bits 0-15, so a negative one cannot spill into the replay token
  // bits: -1 travels as 65535.
  return ::PostMessage(combo, WM_LBUTTONDOWN, MK_LBUTTON | MK_LISTITEM, static_cast<LPARAM>(index & 0xFFFF)) &&
         ::PostMessage(combo, WM_LBUTTONUP, 0, 0);
}

bool ChooseSystemMenuItem(HWND dialog, UINT_PTR id) { return ::PostMessage(dialog, WM_SYSCOMMAND, id, 0) != FALSE; }

}  // namespace platform::input
