/*
 * Keeps one program-wide listener and passes it each reported status and percentage; with none
 * set, reports are dropped. Setting a listener replaces the previous one.
 */
#include "app/progress_log.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/sjis_text.h"

namespace {
ProgressListener& Listener() {
  static ProgressListener listener;
  return listener;
}
}  // namespace

void SetProgressListener(ProgressListener listener) { Listener() = std::move(listener); }

void ReportProgress(const std::string& statusSjis, int percent) {
  if (Listener()) Listener()(statusSjis, percent);
}

bool ProgressReportRequested() {
  const char* value = std::getenv(PROGRESS_REPORT_VARIABLE);
  return value != nullptr && std::strcmp(value, "1") == 0;
}

void ReportProgressTo(std::FILE* out) {
  // The lambda keeps the last values between calls, hence mutable. Starting from -1 makes a first
  // 0 percent count as a change, while an empty first status is not written. The stream must stay
  // open as long as this listener is set.
  SetProgressListener([out, lastStatus = std::string(), lastPercent = -1](const std::string& status,
                                                                          int percent) mutable {
    if (status != lastStatus) std::fprintf(out, "status: %s\n", platform::SjisToUtf8(status).c_str());
    if (percent != lastPercent) std::fprintf(out, "percent: %d\n", percent);
    std::fflush(out);
    lastStatus = status;
    lastPercent = percent;
  });
}
