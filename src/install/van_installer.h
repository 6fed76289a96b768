// One run of the VAN module step: what it fetched and checked before the old module goes, and the parts
// that install the new one (src/install/van_module.cpp, van_module_files.cpp, van_vcat.cpp).
#pragma once

#include <string>
#include <vector>

#include "app/main_form.h"
#include "install/van.h"

namespace talvona {

class VanInstaller {
public:
    explicit VanInstaller(TSetupMainForm& form);

    // The step: when a module of a known operator is chosen, fetches everything, removes the previous
    // module, installs the runtimes and the new module or the virtual terminal, and marks the setup kind;
    // false (the operator told) when any of it failed.
    bool Run();

    // Fetches the runtimes the PC lacks, the preset file, 7za.exe and the packages, and lists each
    // package; false (the operator told) when anything is missing or a package is refused.
    bool FetchEverything();
    // Runs the fetched runtime packages whose products are still missing; false after telling the operator.
    bool InstallRuntimes();
    // Unpacks the module package, records it, registers and imports its files and runs its driver setups.
    bool InstallModule();
    // Unpacks the virtual-terminal package and runs the operator's setup programs.
    bool InstallVCat();
    // Writes the installed-VAN record whole (empty without a module package): the names written into the
    // system folder, then the full path of each file placed in the module folder.
    void SaveRecord(const std::vector<std::string>& names, const std::vector<std::string>& placed);

    bool WantsVCat() const { return vcat_; }

private:
    Platform& Os() { return form_.Os(); }
    // "%s을(를) 설치하지 못했습니다.\r" with the title and the last error's text.
    void InstallFailedBox(const std::string& title);
    // Whether a runtime row's product is installed already (any of its product codes).
    bool AnyProductInstalled(const VanRuntime& row);
    // Fetches 7za.exe and a package; false after the download message.
    bool FetchPackage(const std::string& package, const std::string& title);
    // 7-Zip's listing of a fetched package; false (last error set, logged) when it cannot be read or an
    // entry would land outside the target folder.
    bool ListPackage(const std::string& package, ArchiveListing& listing);
    // Unpacks a fetched package into target + sub, leaving out the top-level files named in skip and,
    // with keepStoreFiles, the store's files at every level; false (last error set) when 7-Zip could not
    // be started or ended with a fatal error.
    bool Unpack(const std::string& package, const std::string& target, const std::string& sub,
                const std::vector<std::string>& skip = {}, bool keepStoreFiles = false);
    // The top-level files of the module package that must not replace what stands in the system folder.
    std::vector<std::string> KeptSystemFiles(const std::string& staging);
    void ActOnModuleFile(const std::string& name);
    // Runs the driver setups the module brought; false when the run was cancelled meanwhile.
    bool RunDriverSetups();
    bool RunVCatProgram(const VCatProgram& program, const std::string& folder);
    bool CopySmartroLibrary(const std::string& folder);

    TSetupMainForm& form_;
    int van_ = -1;
    // The module box is chosen and the list names a known operator; without it the step does nothing.
    bool chosen_ = false;
    std::string shortName_, moduleTitle_, vcatTitle_;
    std::string source_, system_, installFolder_;
    bool vcat_ = false;
    std::vector<VanRuntime> runtimes_;
    std::string modulePackage_, vcatPackage_;
    ArchiveListing moduleListing_, vcatListing_;
};

}  // namespace talvona
