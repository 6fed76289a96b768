// The setup log's file name and line format.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

namespace talvona {

// "<folder>\Setup_yyyymmdd.log" for the log folder (install folder + "Log").
std::string LogFileName(const std::string& logFolder, const LocalTime& date);
// One entry: "Err|Msg yyyy-mm-dd_hh:nn:ss.zzz <step name in 40 columns> message", every line of a
// message ending in CR LF (only the first line carries the prefix).
std::string FormatLogEntry(bool error, const LocalTime& time, const std::string& stepName, const std::string& message);
// The text with every non-empty secret, and its forms inside a quoted command-line value (each double
// quote doubled) and inside an SQL literal (each single quote doubled), replaced by "********".
std::string MaskSecrets(std::string text, const std::vector<std::string>& secrets);
// Cuts or pads a UTF-8 text to exactly width characters.
std::string FitColumn(const std::string& text, size_t width);

}  // namespace talvona
