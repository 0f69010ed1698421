#include "fleet/child_display.h"

#include "platform/fd_output.h"
#include "platform/message_loop.h"

namespace fleet {

namespace {

std::int64_t LoopNowMs() { return platform::MessageLoop::Current().GetClock().NowMs(); }

}  // namespace

void CChildDisplay::Status(const std::string& strText) { m_reporter.Status(strText, LoopNowMs()); }

void CChildDisplay::Percent(int nPercent) { m_reporter.Percent(nPercent, LoopNowMs()); }

void CChildDisplay::Tick(std::int64_t, int nFlashSeconds) { m_reporter.Tick(nFlashSeconds, LoopNowMs()); }

void CChildDisplay::Message(const std::string& strLine) { platform::WriteAll(m_nErrFd, strLine + "\n"); }

void CChildDisplay::Finish() { m_reporter.Finish(LoopNowMs()); }

}  // namespace fleet
