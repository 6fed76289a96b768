// The one SQL Server connection of the main form: the local default instance, Windows authentication.
#include "app/main_form.h"

namespace talvona {
namespace {

constexpr const char* kDatabase = "master";
constexpr int kLoginTimeoutSeconds = 2;

}  // namespace

bool TSetupMainForm::ConnectDB(const std::string& stepName, bool showError) {
    try {
        // An open connection stays on the database it has.
        if (!Os().DbIsOpen()) Os().DbOpen({Os().ComputerName(), kDatabase, kLoginTimeoutSeconds});
        return true;
    } catch (const std::exception& e) {
        if (!stepName.empty()) WriteLog(stepName + "-ConnectDB", e.what(), true);
        // The box has no step name of its own: the line above is the only log line.
        if (showError) ErrBox(std::string("데이터베이스에 접속하지 못했습니다.\r") + e.what(), "");
        return false;
    }
}

bool TSetupMainForm::DisconnectDB(const std::string& stepName) {
    try {
        if (Os().DbIsOpen()) Os().DbClose();
        return true;
    } catch (const std::exception& e) {
        if (!stepName.empty()) WriteLog(stepName + "-DisconnectDB", e.what(), true);
        return false;
    }
}

}  // namespace talvona
