// One rollout per report: the process that writes a report holds an
// exclusive lock on it (flock(2) on its open file description) from the
// moment it opens it, so that a second upgrade or check that names the same
// report, under any of its names, is refused at once instead of running
// beside the first and mixing its lines into the record. The lock goes with
// the descriptor: a process that ends, whatever ends it (a crash, SIGKILL),
// leaves no lock behind.
#pragma once

namespace fleet {

enum class ReportLock {
  Taken,      // this process holds the report now
  Held,       // another running rollout holds it
  NotLocked,  // not a regular file, or its file system takes no lock: written all the same
};

// Takes the lock on nFd without waiting. Only a regular file is locked: a
// device (/dev/null, shared by every run that throws its report away) or a
// FIFO is no record that a later run reads back.
ReportLock LockReport(int nFd);

}  // namespace fleet
