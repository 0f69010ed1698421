// The transfer engine's owner window, doing exactly what the main dialog
// does: one Step per WM_TFTP_STEP, then let pending messages run, then wait
// for activity when the next step could do nothing, then post the next step
// while the engine is not idle; timer id 1 goes to OnTimerExpired and
// WM_TFTP_SOCKET_EVENT (wParam 2) to Fail. It records every change of state
// or sub-state with the loop's time.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/message_loop.h"
#include "platform/window.h"
#include "tftp/tftp_client.h"
#include "tftp/tftp_step_pacer.h"

struct TftpTracePoint {
  std::int16_t state;
  std::int16_t subState;
  int percent;
  std::int64_t atMs;
};

class CTestOwner : public CWnd {
 public:
  explicit CTestOwner(CTftpClient& client) : m_client(client) { CreateHandle(); }
  ~CTestOwner() override { DestroyHandle(); }

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    switch (message) {
      case WM_TFTP_STEP:
        OnTftpStep();
        break;
      case WM_TIMER:
        if (wParam == TFTP_TIMER_ID) m_client.OnTimerExpired();
        break;
      case WM_TFTP_SOCKET_EVENT:
        if (wParam == 2) m_client.Fail(static_cast<int>(lParam));
        break;
      default:
        break;
    }
    return 0;
  }

  // Starts a transfer and runs it until the engine is idle again. Returns
  // Start's code when it refuses, else the transfer's result.
  int Run(const TftpRequest& request) {
    int e = m_client.Start(request, GetSafeHwnd());
    if (e != 0) return e;
    return RunToIdle();
  }
  int RunToIdle() {
    Record();
    m_bIdle = false;
    PostMessage(WM_TFTP_STEP);
    while (!m_bIdle) AfxPumpMessage();
    // Let the router stand-in on this loop take what was sent last.
    platform::MessageLoop::Current().CollectReadySockets();
    MSG msg;
    while (::PeekMessage(&msg, 0, 0, 0, PM_NOREMOVE)) AfxPumpMessage();
    return m_client.GetResult();
  }

  bool Visited(std::int16_t state) const {
    for (const TftpTracePoint& p : m_trace)
      if (p.state == state) return true;
    return false;
  }
  // The states passed through, each run of equal states once.
  std::vector<std::int16_t> States() const {
    std::vector<std::int16_t> out;
    for (const TftpTracePoint& p : m_trace)
      if (out.empty() || out.back() != p.state) out.push_back(p.state);
    return out;
  }
  const TftpTracePoint* FirstIn(std::int16_t state) const {
    for (const TftpTracePoint& p : m_trace)
      if (p.state == state) return &p;
    return nullptr;
  }

  std::function<void()> m_afterStep;  // runs after each step, before the pump
  std::vector<TftpTracePoint> m_trace;
  int m_nSteps = 0;
  int m_nPacedWaits = 0;

 private:
  void Record() {
    const std::int16_t s = m_client.GetState(), sub = m_client.GetSubState();
    const int pct = m_client.GetPercent();
    if (m_trace.empty() || m_trace.back().state != s || m_trace.back().subState != sub ||
        m_trace.back().percent != pct) {
      m_trace.push_back({s, sub, pct, platform::MessageLoop::Current().GetClock().NowMs()});
    }
  }

  void OnTftpStep() {
    m_client.Step();
    ++m_nSteps;
    Record();
    if (m_afterStep) m_afterStep();
    Record();
    MSG msg;
    while (::PeekMessage(&msg, 0, 0, 0, PM_NOREMOVE)) AfxPumpMessage();
    if (m_client.GetState() == TFTP_IDLE) {
      m_bIdle = true;
      return;
    }
    if (WaitForTftpActivity(m_client)) ++m_nPacedWaits;
    PostMessage(WM_TFTP_STEP);
  }

  CTftpClient& m_client;
  bool m_bIdle = true;
};
