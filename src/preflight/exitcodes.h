#pragma once

namespace Preflight {

// What the installer reads from the checker.
inline constexpr int kExitPass = 0;            // the machine passes; or every self-test case passed
inline constexpr int kExitFail = 2;            // the report was written and the machine fails
inline constexpr int kExitBlocked = 3;         // bad command line, or the report was not created or not fully written
inline constexpr int kExitSelfTestReport = 20; // the self-test's report lacks the missing Direct3D 12 line

} // namespace Preflight
