// The installing dealer's name and phone as the two edits give them, for Config.ini and for the saved
// choices of a run that resumes after a restart.
#pragma once

#include <string>

namespace talvona {

// The field's text: empty for the placeholder ("이름", "전화") or a blank text; a "|" (which would part
// the two fields of the "설치대리점" entry) becomes "/" and a control character a blank.
std::string DealerName(const std::string& nameEdit);
std::string DealerPhone(const std::string& phoneEdit);

}  // namespace talvona
