// The offline bundle (docs/offline.md): /layout FOLDER fetches and verifies every file the maker's
// signed list names into FOLDER, laid out as the update server is, with the signed lists, and puts the
// setup and its settings at its root. A setup started from there installs from the bundle.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace talvona {

class TSetupMainForm;

// The product folder of a bundle (or server) root that ends with a backslash.
std::string BundleProductFolder(const std::string& root);
// The folder of the running setup when it is an offline bundle's root (the maker's signed list lies in
// its product folder), with a trailing backslash; empty otherwise.
std::string BundleBesideProgram(Platform& os);

class BundleLayout {
public:
    // folder: the command line's folder, already found usable (absolute, no refused character).
    BundleLayout(TSetupMainForm& form, std::string folder) : form_(form), folder_(std::move(folder)) {}

    // Makes the bundle; false when it could not be made whole (the dealer told, or the run cancelled).
    bool Run();

private:
    // The maker's preset file and its signature, fetched as they are and checked with the key.
    bool FetchSignedPreset(const std::string& key);
    // Every other file of the list, each into its folder below the root; the progress names the count.
    bool FetchListedFiles();
    // The setup program and its settings at the bundle's root.
    bool PlaceSetup();
    // Fails the layout with the download message for a file (the reason of the download under it).
    bool DownloadFailed(const std::string& file);
    Platform& Os();

    TSetupMainForm& form_;
    const std::string folder_;
    std::string root_;  // the folder in its canonical form, with a trailing backslash
    int files_ = 0;
    int64_t bytes_ = 0;
};

}  // namespace talvona
