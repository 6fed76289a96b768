// The start-up on a PC with 300 services, with and without the inventory and the self-update check
// (against the test update server on loopback): the inspections must add no more than a fifth.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "support/sim_pc.h"
#include "support/update_server.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point from) { return std::chrono::duration<double, std::milli>(Clock::now() - from).count(); }

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main() {
    talvona::testing::UpdateServer server("");
    server.PutCommon("SetupVersion.ini", "2000.01.01.1\r\n");
    std::vector<double> with, share, inventory;
    for (int round = 0; round < 31; ++round) {
        talvona::testing::SimPc pc;
        for (int i = 0; i < 300; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "Service%03d", i);
            pc.Fact("Services", name, i % 3 == 0 ? "stopped" : "running");
        }
        pc.Fact("Services", "MSSQLSERVER", "running").Fact("SqlServer", "Present", "yes");
        pc.Fact("SqlServer", "Version", "Microsoft SQL Server 2014 (SP3) - 12.0.6024.0 (Intel X86)");
        pc.Registry("[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Talvona\\Velmora]\r\n\"ZentraVelmoraPath\"=\"D:\\\\POS\\\\\"");
        talvona::TSetupMainForm& form = pc.Form();
        form.Config.UpdateBaseUrl = server.BaseUrl();
        const Clock::time_point start = Clock::now();
        form.Start();
        const double whole = Ms(start);
        // The inspections again, as the start-up ran them, to take their share out of the whole.
        pc.Os().DeleteFile(form.SourceFolder + "SetupVersion.ini");
        const Clock::time_point again = Clock::now();
        form.RunStartupInspections();
        const double inspections = Ms(again);
        const Clock::time_point inventoryStart = Clock::now();
        form.GetInstalledPrograms(true);
        const double inventoryMs = Ms(inventoryStart);
        if (round == 0) continue;  // the first round warms the caches
        with.push_back(whole);
        share.push_back(inspections);
        inventory.push_back(inventoryMs);
    }
    // Medians of each part: the start-up as a whole, and the inspections' share of it timed on their own.
    const double a = Median(with), b = a - Median(share);
    std::printf("start-up with inventory and self-update:    %.1f ms (median of %zu)\n", a, with.size());
    std::printf("start-up without them:                      %.1f ms\n", b);
    std::printf("  the inventory alone (300 services):       %.1f ms\n", Median(inventory));
    std::printf("  the inventory and self-update together:   %.1f ms\n", Median(share));
    std::printf("ratio: %.2f (at most 1.20 wanted)\n", a / b);
    return 0;
}
