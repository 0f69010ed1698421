// Message targets ("windows"). A CWnd gets a handle when it is created and
// receives the messages posted or sent to that handle through WindowProc.
#pragma once

#include "platform/win_types.h"

class CWnd {
 public:
  CWnd();
  virtual ~CWnd();
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;

  // Gives the object a handle on the current loop (a no-op when it has one).
  // parent: the window that owns this one (dialog keyboard handling walks up
  // this chain), or 0.
  void CreateHandle(HWND parent = 0);
  // Withdraws the handle: its timers stop, queued messages for it are dropped.
  void DestroyHandle();

  HWND GetSafeHwnd() const { return m_hWnd; }
  HWND GetParentHwnd() const { return m_hParent; }
  static CWnd* FromHandle(HWND hwnd);

  // Handles one message. The default does nothing and returns 0.
  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  // Looks at a message before it is dispatched (dialog keyboard handling).
  // Return true when the message was handled and must not be dispatched.
  virtual bool PreTranslateMessage(MSG& msg);

  BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  UINT_PTR SetTimer(UINT_PTR id, UINT elapseMs);
  BOOL KillTimer(UINT_PTR id);

  HWND m_hWnd = 0;

 private:
  HWND m_hParent = 0;
};
