// The card-payment (VAN) module of the chosen operator and its virtual terminal. Everything is fetched
// and checked before the previous module is removed, so a server outage leaves the store's card module
// as it was.
#include "install/van_installer.h"

#include <algorithm>

#include "app/preset_file.h"
#include "product/product.h"
#include "product/van_tables.h"
#include "install/prerequisites.h"
#include "base/text.h"

namespace talvona {

namespace {

// Carries out the card-module step in a fixed order: fetch and check, remove the old module,
// install runtimes, then install the module or the virtual terminal. The constructor reads the
// operator's choices from the form once, and the fetching phase leaves its results in members that
// the installing phase uses. The two modes exclude each other, so only one package is fetched. The
// first failure ends the run with false, and the form's controls are locked only after everything
// has succeeded.
constexpr const char* kStep = "InstallVanModule";

// The VAN lists exist only while the step runs.
struct VanListsScope {
    TSetupMainForm& form;
    // Runs on every way out of the step, so a failed run leaves no lists behind either.
    ~VanListsScope() {
        form.VANList.clear();
        form.VANFile.clear();
    }
};

}  // namespace

VanInstaller::VanInstaller(TSetupMainForm& form) : form_(form) {
    van_ = form.VanModuleComboBox.ItemIndex;
    // The range test protects the table lookup below: ItemIndex is -1 when nothing is selected.
    chosen_ = TSetupMainForm::Chosen(form.VanModuleCheckBox) && van_ >= 0 && van_ < kVanCount;
    // The remaining members keep their defaults, which is harmless because Run returns before
    // using them.
    if (!chosen_) return;
    shortName_ = VanShortNames[static_cast<size_t>(van_)];
    moduleTitle_ = FormatText("%s %s", {form.VanModuleComboBox.Text(), form.VanModuleLabel.Caption});
    vcatTitle_ = FormatText("%s %s", {form.VanModuleComboBox.Text(), IcReaderChoices[1]});
    source_ = form.SourceFolder;
    system_ = form.SystemFolder;
    installFolder_ = form.SetupFolderEdit.Text;
    // A hidden box can still hold a text, so its visibility is tested too.
    vcat_ = form.VanICComboBox.Visible && form.VanICComboBox.Text() == IcReaderChoices[1];
}

void VanInstaller::InstallFailedBox(const std::string& title) {
    form_.ErrBox(form_.WithFailureReason(PrerequisiteFailedText(Os(), title, true, form_.UnstartedProgram)), kStep);
}

// One installed product is enough to satisfy the row; a row without products would count as
// missing.
bool VanInstaller::AnyProductInstalled(const VanRuntime& row) {
    return std::any_of(row.products.begin(), row.products.end(),
                       [this](const std::string& product) { return IsMsiProductInstalled(Os(), product, form_.Windows64bit); });
}

bool VanInstaller::FetchPackage(const std::string& package, const std::string& title) {
    const std::vector<bool> result = form_.HTTPDownload(kStep, title, {"7za.exe", package}, true, form_.Config.CommonFolderUrl(), "");
    // The size is tested first so that a shorter result is not indexed past its end. Both the
    // unpacker and the package must have arrived.
    if (result.size() == 2 && result[0] && result[1]) return true;
    form_.ErrBox(form_.DownloadFailedMessage(title, package), kStep);
    return false;
}

// Nothing installed on the PC is changed here, so a false result leaves the previous module
// working.
bool VanInstaller::FetchEverything() {
    for (const VanRuntime& row : VanRuntimes(van_, form_.WindowsMajorVersion, form_.WindowsMinorVersion, form_.Windows64bit)) {
        if (AnyProductInstalled(row)) continue;
        if (!form_.HTTPDownloadFile(kStep, moduleTitle_, row.package, true, form_.Config.CommonFolderUrl(), "")) {
            form_.VanModuleCheckBox.SetChecked(false);
            InstallFailedBox(moduleTitle_);
            return false;
        }
        // Only rows found missing are remembered, and InstallRuntimes goes through just these.
        runtimes_.push_back(row);
    }

    const std::optional<IniFile> preset = form_.FetchServerPreset(kStep);
    if (!preset) return false;
    // The lists must be filled before GetVanPackageName below looks up the module's base name in
    // them.
    ReadVanPackages(*preset, form_.VANList, form_.VANFile);

    if (!vcat_) {
        modulePackage_ = GetVanPackageName(shortName_, false, form_.VANList, form_.VANFile);
        // The name from the server reaches the download, 7-Zip's command line and the record.
        if (!SafeVanPackageName(modulePackage_)) {
            form_.WriteLog(kStep, FormatText("허용되지 않는 VAN 패키지 이름입니다: '%s'", {modulePackage_}), true);
            form_.VanModuleCheckBox.SetChecked(false);
            form_.ErrBox(form_.DownloadFailedMessage(moduleTitle_, modulePackage_), kStep);
            return false;
        }
        if (!FetchPackage(modulePackage_, moduleTitle_)) {
            form_.VanModuleCheckBox.SetChecked(false);
            return false;
        }
        // Reading the listing now means that an unreadable package, or one with an escaping path,
        // is refused while the old module is still in place.
        if (!ListPackage(modulePackage_, moduleListing_)) {
            form_.VanModuleCheckBox.SetChecked(false);
            InstallFailedBox(moduleTitle_);
            return false;
        }
    } else if (!form_.VanModuleComboBox.Text().empty()) {
        vcatPackage_ = GetVanPackageName(shortName_, true, form_.VANList, form_.VANFile);
        if (!FetchPackage(vcatPackage_, vcatTitle_)) return false;
        if (!ListPackage(vcatPackage_, vcatListing_)) {
            InstallFailedBox(vcatTitle_);
            return false;
        }
    }
    return true;
}

// The packages are started from the source folder, with the file name appended directly, so that
// folder must end with a backslash.
bool VanInstaller::InstallRuntimes() {
    for (const VanRuntime& row : runtimes_) {
        // A product an earlier row has just installed is not installed again.
        if (AnyProductInstalled(row)) continue;
        if (!form_.ExecuteProgram(kStep, source_ + row.package, row.parameters, moduleTitle_, true, true)) {
            form_.VanModuleCheckBox.SetChecked(false);
            InstallFailedBox(moduleTitle_);
            return false;
        }
    }
    return true;
}

bool VanInstaller::Run() {
    // No chosen module is not an error: the step reports success and changes nothing.
    if (!chosen_) return true;
    // The object needs a name to live until Run returns; an unnamed temporary would clear the
    // lists at once, before they are filled.
    VanListsScope lists{form_};
    VanInstaller& van = *this;
    if (!van.FetchEverything()) return false;

    // The previous module goes only now that the new one is here; a file of it in use closes the window.
    if (!form_.Uninstall(true)) return false;

    if (!van.InstallRuntimes()) return false;
    // Version 5.1 is Windows XP, so only XP below Service Pack 3 is stopped; 5.2 and 6.x pass.
    if (form_.WindowsMajorVersion == 5 && form_.WindowsMinorVersion == 1 && form_.WindowsServicePack < 3) {
        form_.ErrBox(FormatText("%s은 'Microsoft Windows %s' 이상에서 실행됩니다.",
                                {form_.VanModuleLabel.Caption, "XP Service Pack 3"}),
                     kStep);
        return false;
    }
    if (van.WantsVCat()) {
        // In this mode no module package was named, so the record is written empty and no longer
        // lists the files of the module just removed.
        van.SaveRecord({}, {});
    } else if (!van.InstallModule()) {
        return false;
    }

    const RegKey marker{RegRoot::LocalMachine, kSetupKindKey};
    // 0xFFFFFFFF is -1 as a 32-bit value. A key that cannot be created does not fail the step.
    if (Os().CreateKey(marker)) Os().WriteValue(marker, kSetupKindValue, RegValue::Dword(0xFFFFFFFF));

    // The test of the operator's text matches the one in FetchEverything: with an empty text no
    // package was fetched, so there is nothing to unpack.
    if (van.WantsVCat() && !form_.VanModuleComboBox.Text().empty() && !van.InstallVCat()) return false;

    form_.VanModuleCheckBox.Enabled = false;
    // Each control takes its state from the one before it, so the order matters: the false set on
    // the check box passes to both combo boxes.
    form_.VanModuleComboBox.Enabled = form_.VanModuleCheckBox.Enabled;
    form_.VanICComboBox.Enabled = form_.VanICComboBox.Visible && form_.VanModuleComboBox.Enabled;
    return true;
}

}  // namespace talvona
