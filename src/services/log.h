// The log and the message boxes of the setup (src/services/log.cpp); the form's WriteLog, MsgBox,
// ErrBox and AskBox are defined there.
#pragma once

#include <string>

namespace talvona {

// The title of the window and of every message box.
std::string SetupTitle();
// The line that opens the fallback log's part of a run whose own log file took no more lines.
std::string LogGoesOnHereText(const std::string& file, const std::string& systemMessage);
// A box's text with one more line under it (the message alone when the line is empty); a message that
// ends with its own line break gets only the rest of one.
std::string WithLineUnder(const std::string& message, const std::string& line);

}  // namespace talvona
