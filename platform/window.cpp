/*
 * Ties window objects to the current message loop: the loop hands out handles, finds the object
 * for a handle, and carries out posting, sending and timers, while the object keeps just its own
 * handle and its parent's.
 */
#include "platform/window.h"

#include "platform/message_loop.h"

using platform::MessageLoop;

CWnd::CWnd() = default;

CWnd::~CWnd() { DestroyHandle(); }

void CWnd::CreateHandle(HWND parent) {
  if (m_hWnd != 0) return;
  m_hParent = parent;
  m_hWnd = MessageLoop::Current().RegisterWindow(this, parent);
}

void CWnd::DestroyHandle() {
  if (m_hWnd == 0) return;
  // A window can outlive its loop; with no current loop there is nothing to unregister from, and
  // the handle is just cleared.
  if (MessageLoop::HasCurrent()) MessageLoop::Current().UnregisterWindow(m_hWnd);
  m_hWnd = 0;
}

CWnd* CWnd::FromHandle(HWND hwnd) { return MessageLoop::Current().FindWindow(hwnd); }

LRESULT CWnd::WindowProc(UINT, WPARAM, LPARAM) { return 0; }

bool CWnd::PreTranslateMessage(MSG&) { return false; }

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return MessageLoop::Current().PostMessage(m_hWnd, message, wParam, lParam) ? TRUE : FALSE;
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return MessageLoop::Current().SendMessage(m_hWnd, message, wParam, lParam);
}

UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapseMs) {
  return MessageLoop::Current().SetTimer(m_hWnd, id, elapseMs);
}

BOOL CWnd::KillTimer(UINT_PTR id) { return MessageLoop::Current().KillTimer(m_hWnd, id) ? TRUE : FALSE; }
