// The demo's sample update server for tests: demo/server copied into a work folder, with the archives and
// the font that the demo makes at run time rather than keeping them in the repository.
#pragma once

#include <filesystem>
#include <string>

namespace talvona::testing {

// The demo PC's install folder, and an operator script that installs both programs into it.
inline constexpr const char* kDemoInstallFolder = "D:\\Talvona\\ZentraVelmora\\";
inline constexpr const char* kDemoInstallScript =
    "check ProgramPosCheckBox on\n"
    "check ProgramBackCheckBox on\n"
    "click SetupButton\n";

// Copies demo/server of the source tree to target/server and makes Kiosk.7z and the font collection there;
// false when a tool failed.
bool PrepareDemoServer(const std::filesystem::path& source, const std::filesystem::path& target);

// As the demo runs a sample PC: the demo server with the VAN modules' packages added, and demo/pcs/<pc>
// copied to target/pc; false when a tool failed.
bool PrepareSamplePc(const std::filesystem::path& source, const std::filesystem::path& target, const std::string& pc);

}  // namespace talvona::testing
