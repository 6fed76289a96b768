// The dealer presets of the local TalvonaSetup.ini, put next to the setup program by the dealer.
#include "app/main_form.h"
#include "services/ini_file.h"

namespace talvona {

void TSetupMainForm::LoadDealerPresets() {
    // The file name without a folder: the process's current directory, as the profile functions look.
    const std::string path = Os().CurrentDirectory() + "\\TalvonaSetup.ini";
    if (!Os().FileExists(path)) return;
    const std::optional<IniFile> ini = IniFile::Load(Os(), path);
    if (!ini) return;
    ProxyNameEdit.Text = ini->ReadString("설치대리점", "이름", "");
    ProxyPhoneEdit.Text = ini->ReadString("설치대리점", "전화", "");
}

}  // namespace talvona
