// What WinHTTP says of an https:// server's refused certificate, read as the setup's CertificateProblem:
// the failed call's code and the flags of WINHTTP_CALLBACK_STATUS_SECURE_FAILURE.
#pragma once

#include <windows.h>
#include <winhttp.h>

#include <string>

#include "platform/platform.h"

namespace talvona::win32 {

// Which certificate problem a failed call's code and the secure-failure flags of its request tell:
// Windows says 12175 (or 12157) with the flags, older WinHTTP may say the problem's own code; the flags
// of any other failure are not the certificate's. When several are set, a date comes first: a PC whose
// clock is wrong refuses every certificate, and its clock is what the dealer can put right on the spot.
inline CertificateProblem SecureFailureProblem(DWORD code, DWORD flags) {
    if (code != ERROR_WINHTTP_SECURE_FAILURE && code != ERROR_WINHTTP_SECURE_CHANNEL_ERROR) flags = 0;
    if (code == ERROR_WINHTTP_SECURE_CERT_DATE_INVALID || (flags & WINHTTP_CALLBACK_STATUS_FLAG_CERT_DATE_INVALID) != 0) {
        return CertificateProblem::OutsideDates;
    }
    if (code == ERROR_WINHTTP_SECURE_INVALID_CA || (flags & WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CA) != 0) {
        return CertificateProblem::UntrustedIssuer;
    }
    if (code == ERROR_WINHTTP_SECURE_CERT_CN_INVALID || (flags & WINHTTP_CALLBACK_STATUS_FLAG_CERT_CN_INVALID) != 0) {
        return CertificateProblem::WrongHost;
    }
    return CertificateProblem::None;
}

// "0x00000018 (INVALID_CA CERT_CN_INVALID)": secure-failure flags with their names.
inline std::string SecureFailureFlagsText(DWORD flags) {
    static const struct {
        DWORD flag;
        const char* name;
    } kNames[] = {
        {WINHTTP_CALLBACK_STATUS_FLAG_CERT_REV_FAILED, "CERT_REV_FAILED"},
        {WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CERT, "INVALID_CERT"},
        {WINHTTP_CALLBACK_STATUS_FLAG_CERT_REVOKED, "CERT_REVOKED"},
        {WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CA, "INVALID_CA"},
        {WINHTTP_CALLBACK_STATUS_FLAG_CERT_CN_INVALID, "CERT_CN_INVALID"},
        {WINHTTP_CALLBACK_STATUS_FLAG_CERT_DATE_INVALID, "CERT_DATE_INVALID"},
        {WINHTTP_CALLBACK_STATUS_FLAG_CERT_WRONG_USAGE, "CERT_WRONG_USAGE"},
        {WINHTTP_CALLBACK_STATUS_FLAG_SECURITY_CHANNEL_ERROR, "SECURITY_CHANNEL_ERROR"},
    };
    std::string text = "0x";
    for (int shift = 28; shift >= 0; shift -= 4) text += "0123456789ABCDEF"[(flags >> shift) & 15];
    std::string names;
    for (const auto& known : kNames) {
        if ((flags & known.flag) == 0) continue;
        if (!names.empty()) names += ' ';
        names += known.name;
    }
    return names.empty() ? text : text + " (" + names + ")";
}

}  // namespace talvona::win32
