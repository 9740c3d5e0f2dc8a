// Whether a window of wphost would show on a screen that nobody sees.
#pragma once
#include <string>

// "" when a window can be seen (or wphost cannot tell), else why nobody sees it: the
// runner (scripts/wine-run) started a private screen of its own, since DISPLAY was not
// set, and names it in WP_PRIVATE_SCREEN, and this process is not on a Wine virtual
// desktop, where a script drives the windows (scripts/demo, scripts/show, the tests).
std::string UnseenScreenProblem();
