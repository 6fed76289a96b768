// What the platform contract suite needs from the system under test: the platform, an empty scratch
// folder, a registry key of its own, and a way to have "another program" hold a file open.
// The simulated PC and the Win32 layer (under Wine) each provide one.
#pragma once

#include <memory>
#include <string>

#include "contract/contract_server.h"
#include "platform/platform.h"

namespace talvona::contract {

class ContractEnv {
public:
    virtual ~ContractEnv() = default;
    virtual Platform& platform() = 0;
    // A Windows path (no trailing backslash) of an empty folder that the test may fill.
    virtual std::string Scratch() = 0;
    // A key path below HKLM\SOFTWARE (and HKCU\Software) that no other test uses, e.g. TalvonaContract\1234.
    virtual std::string ScratchKey() = 0;
    // Another program opens the file without sharing, until Release.
    virtual void HoldOpen(const std::string& path) = 0;
    virtual void Release(const std::string& path) = 0;
    // Sets the file's read-only attribute, as another program or a copied CD file would; false when the
    // system under test cannot (the cases that need it are then skipped).
    virtual bool MakeReadOnly(const std::string& path) { (void)path; return false; }
    virtual bool Is64BitOs() = 0;
    // The test update server for the HTTP cases; null, with the reason in whyNot, when this run has none
    // (the cases are then skipped).
    virtual std::unique_ptr<ContractServer> OpenServer(std::string& whyNot) { return OpenContractServer(whyNot); }
    // Our console test program (tests/contract/contract_helper.cpp) as a path the platform can start;
    // empty when this environment cannot run it (the cases that need it are then skipped).
    virtual std::string HelperProgram() { return {}; }
    // A Windows Installer package whose ProductCode is kContractProductCode, as a path the platform can
    // read; empty when this run has none (the cases that need it are then skipped).
    virtual std::string InstallerPackage() { return {}; }
};

// The ProductCode of tests/contract/contract-package.wxs.
inline constexpr const char* kContractProductCode = "{3F6B2C81-94D7-4E05-A1C8-7B2E5D9F0C36}";

// Made fresh for each test; its destructor removes what the test left.
std::unique_ptr<ContractEnv> MakeContractEnv();

}  // namespace talvona::contract
