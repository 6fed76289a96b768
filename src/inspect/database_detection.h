// The database detection's rules that need no PC (src/inspect/database_detection.cpp).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "inspect/version_text.h"

namespace talvona {

// Which SQL Server service a service key is: the default instance "MSSQLSERVER", a named instance
// "MSSQL$name", or neither.
enum class SqlServiceKind { None, DefaultInstance, NamedInstance };
SqlServiceKind SqlServiceKindOf(const std::string& serviceKeyName);
// The engine service a display name stands for: 1 the product's own, 0 MySQL or MariaDB, -1 neither.
int32_t EngineServiceOf(const std::string& displayName);
// The version pair in a "select @@VERSION" text ("... - 10.50.1600.1 ..." gives (10, 50)); nothing
// when the text lacks " - " or two dots after it.
std::optional<TVersion> SqlVersionFromServerText(const std::string& text);

}  // namespace talvona
