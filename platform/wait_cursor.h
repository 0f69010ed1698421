// The wait cursor shown while a step runs. Nested uses count; the front end
// (if any) is told when the count leaves or reaches zero.
#pragma once

#include <functional>

namespace platform {
void BeginWaitCursor();
void EndWaitCursor();
int WaitCursorDepth();
// The front end's hook: called with true when the wait cursor must show,
// false when it must go.
void SetWaitCursorHandler(std::function<void(bool)> handler);
}  // namespace platform

class CWaitCursor {
 public:
  CWaitCursor() { platform::BeginWaitCursor(); }
  ~CWaitCursor() { platform::EndWaitCursor(); }
  CWaitCursor(const CWaitCursor&) = delete;
  CWaitCursor& operator=(const CWaitCursor&) = delete;
};
