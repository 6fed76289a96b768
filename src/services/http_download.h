// Rules of the download that need no window: local names, safe entries and the URL of an entry.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace talvona {

// One element per requested file: true when the file is in the target folder after the call.
using THTTPResult = std::vector<bool>;

// The part of an entry after the first "/", or the whole entry.
std::string LocalFileName(const std::string& entry);
// A local name that stays inside its folder: not empty or absolute, no drive, stream, device name or "..".
bool SafeLocalFileName(const std::string& localName);
// The folder URL followed by the entry, with every byte outside the URL's plain characters escaped.
std::string EntryUrl(const std::string& folderUrl, const std::string& entry);

// Whether a is later than b, to the second.
bool LaterTime(const LocalTime& a, const LocalTime& b);

// Whether the update server's address names a folder on the PC (an offline bundle: "E:\Bundle",
// "\\server\share\Bundle") rather than an http server.
bool LocalSourceFolder(const std::string& address);
// The file of an entry in a folder of a local source: every "/" a backslash, and a run of separators
// (where the address ended with one and the folder's path began with one) made one.
std::string LocalSourcePath(const std::string& folderUrl, const std::string& entry);

// The scheme, host and port of an absolute URL, lower-cased, with the scheme's default port written
// out ("http://host:80"); empty when the text is no absolute http URL.
std::string UrlOrigin(const std::string& url);
// The absolute URL a redirect's Location names, read against the URL that answered.
std::string ResolveLocation(const std::string& from, const std::string& location);
// The local name as a path below the target folder: each "/" becomes a backslash.
std::string LocalFilePath(const std::string& localName);
// What is wrong with a GET's answer of part of the file (status 206): a part is only the answer to a
// Range request for the rest of the file from resumeFrom, continuing there, of a file of fileLength bytes
// (-1 when unknown); empty when nothing is.
std::string PartialAnswerProblem(const HttpResponse& get, int64_t resumeFrom, int64_t fileLength);

}  // namespace talvona
