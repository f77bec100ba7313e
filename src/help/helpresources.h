#pragma once

namespace Help {

// Registers the help articles, the user guide, the logo and the licence texts compiled into this library.
// Safe to call any number of times; every reader of those resources calls it first.
void ensureHelpResources();

} // namespace Help
