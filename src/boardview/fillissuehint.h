#pragma once

#include <QString>

// What the clean board view and the copper area dialog say about a copper fill message. The texts are the
// clean view's own, in Russian; the interface translates them like any other text.
namespace PcbBoardView {

// The what-to-do hint for a copper fill message: chosen by the first known phrase the message contains
// (case-sensitive), else a general hint to open the object and check it.
QString fillIssueHint(const QString &message);

// The line put before a fill message to explain it, with its line break: for copper that the clearances
// erased, or for a fill that split into islands; empty for any other message.
QString fillIssueReasonPrefix(const QString &message);

} // namespace PcbBoardView
