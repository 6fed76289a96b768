// The contract suite's environment on the simulated PC: a fresh Windows 10 x64 PC per test.
#include <memory>

#include "contract/contract_env.h"
#include "support/sim_pc.h"

namespace talvona::contract {
namespace {

class SimContractEnv : public ContractEnv {
public:
    SimContractEnv() { pc_.MakeDir("C:\\Scratch"); }
    Platform& platform() override { return pc_.Os(); }
    std::string Scratch() override { return "C:\\Scratch"; }
    std::string ScratchKey() override { return "TalvonaContract\\Sim"; }
    void HoldOpen(const std::string& path) override { pc_.Os().SetFileInUse(path, true); }
    void Release(const std::string& path) override { pc_.Os().SetFileInUse(path, false); }
    bool MakeReadOnly(const std::string& path) override {
        pc_.Os().SetReadOnly(path, true);
        return true;
    }
    bool Is64BitOs() override { return pc_.Os().Is64Bit(); }
    // A sim package: its Property table is its "property" lines.
    std::string InstallerPackage() override {
        const std::string package = "C:\\Packages\\contract.msi";
        pc_.WriteFile(package, std::string("#!talvona-sim\nproperty ProductCode ") + kContractProductCode + "\nexit 0\n");
        return package;
    }

private:
    testing::SimPc pc_;
};

}  // namespace

std::unique_ptr<ContractEnv> MakeContractEnv() { return std::make_unique<SimContractEnv>(); }

}  // namespace talvona::contract
