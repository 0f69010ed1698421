// The step message of the run sequencer and the router check, posted by
// their owner window to itself: one step each time. At most one is queued.
#pragma once

#include "platform/win_types.h"

constexpr UINT WM_RUN_STEP = WM_USER + 24;  // 1048
