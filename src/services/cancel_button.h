// The close button while the setup waits for something outside it (a program, a starting service).
#pragma once

#include <string>

namespace talvona {

class TSetupMainForm;

// While it lives, the close button is enabled, reads "취소" and cancels the run, as it does during a
// download; the button and the system menu are put back as they were on every way out.
class CancelButtonDuringWait {
public:
    explicit CancelButtonDuringWait(TSetupMainForm& form);
    ~CancelButtonDuringWait();
    CancelButtonDuringWait(const CancelButtonDuringWait&) = delete;
    CancelButtonDuringWait& operator=(const CancelButtonDuringWait&) = delete;

private:
    TSetupMainForm& form_;
    bool enabled_;
    std::string caption_;
    bool menu_;
};

}  // namespace talvona
