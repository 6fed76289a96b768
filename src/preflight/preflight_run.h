// The preflight: the setup's own installation run over a platform that records instead of acting, and
// the report of what it would do on this PC. Started with /preflight [/answers FILE] [/report FILE].
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "preflight/dry_run_platform.h"

namespace talvona {

class TSetupMainForm;

struct PreflightSwitches {
    bool preflight = false;
    std::string answerFile;  // full path, or empty: the window's own choices
    std::string reportFile;  // full path, or empty: the default place
    std::string collectFolder;  // full path of a new folder for the facts read, as a simulated PC; or empty
    std::string error;       // why the switches cannot be used; empty when they can
};

// Reads /preflight, /collect FOLDER, /answers PATH and /report PATH (any case, any order); /collect
// implies /preflight; any other argument is refused.
PreflightSwitches ReadPreflightSwitches(const std::vector<std::string>& arguments);
// Whether the command line asks for a preflight (or a collection) rather than a run.
bool PreflightRequested(const std::vector<std::string>& arguments);

// The report's default place: beside the answer file ("store.ini" gives "store_preflight.txt"), else
// the current user's temporary folder; never the install folder.
std::string DefaultReportFile(const std::string& answerFile, const std::string& tempFolder);

struct PreflightResult {
    int exitCode = 0;        // 0, 3010, 1603 or 87, as the run itself would end
    std::string reportFile;  // where the report was written; empty when it could not be
    std::string reportText;  // the report as UTF-8
    // The predictions the report was made from.
    std::vector<PredictedFile> files;
    std::vector<PredictedValue> values;
    std::vector<PredictedAction> actions;
    std::vector<PredictedBox> boxes;
    bool restart = false;
};

// Runs the preflight on the PC behind os: the command line is read from os; prepare (may be empty) gets
// the form before it starts, to apply deployment settings. Writes the report, with /collect the facts the
// run read as a simulated PC folder, and changes nothing else.
PreflightResult RunPreflight(Platform& os, const std::function<void(TSetupMainForm&)>& prepare);

}  // namespace talvona
