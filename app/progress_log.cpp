#include "app/progress_log.h"

#include <utility>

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
