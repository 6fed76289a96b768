/*
 * Builds the folders that a demo run needs by copying the sample trees and running outside tools
 * for the generated files. PrepareSamplePc builds on PrepareDemoServer. A failing tool gives
 * false, while a failing copy throws.
 */
#include "support/demo_server.h"

#include <cstdlib>
#include <string>

namespace talvona::testing {

bool PrepareDemoServer(const std::filesystem::path& source, const std::filesystem::path& target) {
    // Existing files are not overwritten but make the copy throw, so the target should be a fresh
    // folder that already exists.
    std::filesystem::copy(source / "demo/server", target / "server", std::filesystem::copy_options::recursive);
    const std::string kiosk = (target / "server/FTP/Update/ZentraVelmora/Setup/Kiosk.7z").string();
    const std::string font = (target / "server/FTP/Update/Common/Setup/hmfmmuex.ttc").string();
    // 7z runs inside demo/kiosk so that the archive holds names relative to it.
    return std::system(("cd '" + (source / "demo/kiosk").string() + "' && 7z a -bd -bso0 '" + kiosk + "' ./*").c_str()) == 0 &&
           std::system(("'" + (source / "scripts/make-demo-font").string() + "' '" + font + "'").c_str()) == 0;
}

bool PrepareSamplePc(const std::filesystem::path& source, const std::filesystem::path& target, const std::string& pc) {
    if (!PrepareDemoServer(source, target)) return false;
    const std::string packages = (target / "server/FTP/Update/Common/Setup").string();
    if (std::system(("'" + (source / "scripts/make-demo-van-packages").string() + "' '" + packages + "' >/dev/null").c_str()) != 0) {
        return false;
    }
    std::filesystem::copy(source / "demo/pcs" / pc, target / "pc", std::filesystem::copy_options::recursive);
    return true;
}

}  // namespace talvona::testing
