// The words HttpResponse.error gives a refused certificate, shared by the Win32 layer and the simulated
// PC, so that the log says the same thing whichever TLS stack refused it.
#pragma once

#include <string>

#include "platform/platform.h"

namespace talvona {

// The problem in English words, then the TLS stack's own code or text (raw) in brackets.
inline std::string CertificateFailure(CertificateProblem problem, const std::string& raw) {
    const char* what = "the server's certificate was refused";
    switch (problem) {
        case CertificateProblem::UntrustedIssuer:
            what = "the server's certificate is not from an issuer among the PC's trusted roots";
            break;
        case CertificateProblem::WrongHost:
            what = "the server's certificate was made for another host name";
            break;
        case CertificateProblem::OutsideDates:
            what = "the server's certificate is expired or not yet valid by the PC's date and time";
            break;
        case CertificateProblem::None:
            break;
    }
    return std::string(what) + " (" + raw + ")";
}

}  // namespace talvona
