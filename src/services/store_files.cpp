#include "services/store_files.h"
#include "product/product.h"

#include "base/text.h"

namespace talvona {
namespace {

constexpr const char* kStoreFileNames[] = {kConfigFileName, kConfigBackupName};
constexpr const char* kDatabaseExtensions[] = {".mdf", ".ldf", ".ndf"};

}  // namespace

bool StoreFileName(const std::string& name) {
    for (const char* store : kStoreFileNames) {
        if (EqualsNoCase(name, store)) return true;
    }
    const std::string lower = LowerAscii(name);
    for (const char* extension : kDatabaseExtensions) {
        const std::string ext = extension;
        // Something must precede the extension: "shop.MDF" matches, a bare ".mdf" doesn't.
        if (lower.size() > ext.size() && lower.compare(lower.size() - ext.size(), ext.size(), ext) == 0) return true;
    }
    return false;
}

std::vector<std::string> StoreFilePatterns() {
    std::vector<std::string> patterns(std::begin(kStoreFileNames), std::end(kStoreFileNames));
    for (const char* extension : kDatabaseExtensions) patterns.push_back(std::string("*") + extension);
    return patterns;
}

}  // namespace talvona
