// A system alert, for a message that has no window and no terminal to go to.
#pragma once

#include <string>

namespace tolvi {

// Shows title and message in an alert and waits until it is dismissed. Does
// nothing where there is no osascript (any failure is ignored). On Windows a
// message box.
void systemAlert(const std::string& title, const std::string& message);

}  // namespace tolvi
