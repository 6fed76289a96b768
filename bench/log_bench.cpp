// Writes 10,000 log lines through WriteLog on a simulated PC and reports the time of the first and the
// last thousand lines and the peak memory: each line must cost the same however long the day's file is.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>

#include "support/sim_pc.h"

int main() {
    talvona::testing::SimPc pc;
    talvona::TSetupMainForm& form = pc.Form();
    form.SetupFolderEdit.Text = "D:\\Talvona\\ZentraVelmora\\";
    using Clock = std::chrono::steady_clock;
    double firstMs = 0, lastMs = 0;
    const int lines = 10000;
    Clock::time_point start = Clock::now();
    for (int i = 0; i < lines; ++i) {
        if (i == 1000) firstMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        if (i == lines - 1000) start = Clock::now();
        form.WriteLog("InstallProgram-HTTPDownload", "설치 파일을 내려받는 중입니다. 줄 " + std::to_string(i), i % 10 == 0);
    }
    lastMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("first 1000 lines: %.1f ms\nlast 1000 lines:  %.1f ms\nratio last/first: %.2f\npeak memory: %.1f MB\n",
                firstMs, lastMs, lastMs / firstMs, usage.ru_maxrss / 1024.0);
    return 0;
}
