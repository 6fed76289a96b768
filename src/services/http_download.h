// Rules of the download that need no window: local names, safe entries and the URL of an entry.
#pragma once

#include <string>
#include <vector>

namespace talvona {

// One element per requested file: true when the file is in the target folder after the call.
using THTTPResult = std::vector<bool>;

// The part of an entry after the first "/", or the whole entry.
std::string LocalFileName(const std::string& entry);
// A local name that stays inside its folder: not empty or absolute, no drive, stream, device name or "..".
bool SafeLocalFileName(const std::string& localName);
// The folder URL followed by the entry, with every byte outside the URL's plain characters escaped.
std::string EntryUrl(const std::string& folderUrl, const std::string& entry);

}  // namespace talvona
