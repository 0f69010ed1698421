// A window that records the messages it gets, for the loop tests.
#pragma once

#include <functional>
#include <vector>

#include "platform/window.h"

class RecordingWindow : public CWnd {
 public:
  RecordingWindow() { CreateHandle(); }
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    received.push_back(MSG{GetSafeHwnd(), message, wParam, lParam});
    if (onMessage) return onMessage(message, wParam, lParam);
    return static_cast<LRESULT>(message) * 10;
  }
  std::vector<MSG> received;
  std::function<LRESULT(UINT, WPARAM, LPARAM)> onMessage;
};
