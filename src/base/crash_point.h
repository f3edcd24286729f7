// Test hook for crash safety: a call stands just before each change the
// installer makes to the file system. With TOLVI_STOP_AT=N in the environment
// the N-th call kills the process with SIGKILL, so a test can stop a run at
// every such point and look at what it left. Unset, a call costs one load.
#pragma once

namespace tolvi {

void crashPoint();

}  // namespace tolvi
