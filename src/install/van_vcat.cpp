// The virtual-terminal (VCat) package: unpacked into the operator's folder, then the operator's own
// setup programs with their switches.
#include "install/van_installer.h"

#include "product/van_tables.h"
#include "base/text.h"

namespace talvona {

namespace {

// Unpacks the virtual-terminal package and finishes it by operator: two need only a .NET check or
// registry values, while the others run the programs listed by VanVCatPrograms in order. A failed
// unpacking or program start ends the install with a message. For vanSmartro a library is moved
// once its program has been run.
constexpr const char* kStep = "InstallVanModule";
constexpr const char* kSmartroLibrary = "SmtSndRcvVCATDLL.dll";

}  // namespace

bool VanInstaller::InstallVCat() {
    form_.ShowProgress(kStep, FormatText("%s 복사 중...", {vcatTitle_}));
    const std::string folder = VanVCatFolder(van_, installFolder_);
    if (!Unpack(vcatPackage_, folder, "", {}, true)) {
        InstallFailedBox(vcatTitle_);
        return false;
    }
    switch (static_cast<TVanType>(van_)) {
        case TVanType::vanDaou:
            // Its own messages tell a failure; the module is installed either way.
            if (!form_.DotNet45Installed) form_.InstallDotNetFx(4);
            return true;
        case TVanType::vanFDK: {
            const RegKey hotKey{RegRoot::CurrentUser, "SOFTWARE\\FirstData\\Module\\Common\\HotKey_Confirm"};
            // The values are written only if the key can be created, but a failure does not fail
            // the install. DATA is hex text, as the description says, hence a string and not a
            // Dword.
            if (Os().CreateKey(hotKey)) {
                Os().WriteValue(hotKey, "Description",
                                RegValue::String("단축키 확인(입력은 hex 스타일), 값은 GetAsyncKeyState() 참조)"));
                Os().WriteValue(hotKey, "DATA", RegValue::String("1B"));
            }
            return true;
        }
        default: break;
    }
    for (const VCatProgram& program : VanVCatPrograms(van_)) {
        if (program.askFirst &&
            !form_.AskBox("ED-946, ED-947 IC리더를 사용하십니까?\r(전용 프로그램이 설치됩니다.)", kStep)) {
            // Answering No skips this program only and is not a failure.
            continue;
        }
        if (!RunVCatProgram(program, folder)) return false;
    }
    if (van_ == static_cast<int>(TVanType::vanSmartro)) return CopySmartroLibrary(folder);
    return true;
}

bool VanInstaller::RunVCatProgram(const VCatProgram& program, const std::string& folder) {
    const std::string title = program.withTitle ? vcatTitle_ : "";
    // The length test keeps size() - 4 from wrapping around on a short name, which would make
    // compare throw. "KSCAT_Setup.msi" has 15 characters, so the comparison starts at 11.
    const bool msiPackage = LowerAscii(program.file).size() > 4 &&
                            LowerAscii(program.file).compare(program.file.size() - 4, 4, ".msi") == 0;
    // A Windows Installer package is handed to msiexec by its full path, not to the shell's association.
    const bool started =
        msiPackage ? form_.ExecuteProgram(kStep, form_.SystemProgramPath("msiexec.exe"),
                                          FormatText("/i \"%s\" %s", {folder + program.file, program.parameters}), title,
                                          program.shown, true)
                   : form_.ExecuteProgram(kStep, folder + program.file, program.parameters, title, program.shown, true);
    if (!started) {
        InstallFailedBox(vcatTitle_);
        return false;
    }
    // Reached only after a successful start, so a setup that could not be started stays in the
    // folder.
    if (program.deleteAfter) Os().DeleteFile(folder + program.file);
    return true;
}

bool VanInstaller::CopySmartroLibrary(const std::string& folder) {
    const std::string target = installFolder_ + "DLL";
    // A move in three steps, each run only if the one before succeeded. The source is deleted
    // last, so a failed copy leaves it in place; a failed delete also counts as failure.
    const bool copied = form_.MakeFolder(kStep, target, IcReaderChoices[1]) &&
                        form_.CopyFile(kStep, folder + kSmartroLibrary, target + "\\" + kSmartroLibrary) &&
                        Os().DeleteFile(folder + kSmartroLibrary);
    if (copied) return true;
    // Read before the message is built, as later calls may change it.
    const uint32_t error = Os().LastError();
    form_.ErrBox(FormatText("%s(%s) 파일을 복사하지 못했습니다.\r", {IcReaderChoices[1], kSmartroLibrary}) + Os().SystemMessage(error),
                 kStep);
    return false;
}

}  // namespace talvona
