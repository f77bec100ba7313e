#pragma once

#include <QString>

namespace PcbBoardView {

// What to do about a copper-fill message: the hint of the first known phrase the message contains
// (case-sensitive), or a general one. The copper area dialog shows the same hints.
QString fillIssueHint(const QString &message);

} // namespace PcbBoardView
