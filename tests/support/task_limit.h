// Per-user task limits for tests that run the service as the user nobody and
// make thread starts fail (RLIMIT_NPROC does not bind root).
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

namespace testsupport {

inline constexpr uid_t kNobody = 65534;

// The number of tasks (processes and threads) whose real user is uid: what
// RLIMIT_NPROC counts.
int TasksOfUser(uid_t uid);

// Sets the task limit of a process of the user nobody: soft and hard, or with
// keep_hard only the soft one (RLIM_INFINITY then stands for the hard limit),
// so that it can be raised again. A helper process of that user does it: a process may set
// the limits of another of its own user without privileges, which a root test
// runner may lack (CAP_SYS_RESOURCE).
bool LimitTasksOfNobodyProcess(pid_t pid, rlim_t tasks, bool keep_hard = false);

}  // namespace testsupport
