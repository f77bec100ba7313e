/*
 * Has an empty body, so a caller carries on with its project and layer unchanged.
 */
#include "boardoutlinecommandstandins.h"

void autoCreateBoardOutline(MainWindowContext &, ProjectImage *) {}
