// The log and the message boxes of the setup (src/services/log.cpp); the form's WriteLog, MsgBox,
// ErrBox and AskBox are defined there.
#pragma once

#include <string>

namespace talvona {

// The title of the window and of every message box.
std::string SetupTitle();

}  // namespace talvona
