/*
 * Counts nested wait cursor requests and calls the handler only on the outermost begin and end.
 */
#include "platform/wait_cursor.h"

#include <utility>

namespace platform {
namespace {
int g_depth = 0;
std::function<void(bool)>& Handler() {
  static std::function<void(bool)> handler;
  return handler;
}
}  // namespace

void BeginWaitCursor() {
  if (g_depth++ == 0 && Handler()) Handler()(true);
}

void EndWaitCursor() {
  // An unmatched end is ignored, so the count never goes below zero.
  if (g_depth == 0) return;
  if (--g_depth == 0 && Handler()) Handler()(false);
}

int WaitCursorDepth() { return g_depth; }

void SetWaitCursorHandler(std::function<void(bool)> handler) { Handler() = std::move(handler); }

}  // namespace platform
