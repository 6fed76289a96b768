// The simulated PC's journal: one line per effect that is neither a file nor a registry change
// (message boxes, programs started, windows messaged, ...), appended as it happens so a crash keeps it.
#pragma once

#include <string>
#include <vector>

namespace talvona::sim {

class Journal {
public:
    explicit Journal(std::string hostPath) : path_(std::move(hostPath)) {}
    // Appends "<kind> <field>=<value> ..." with each value quoted when it needs to be.
    void Write(const std::string& kind, const std::vector<std::pair<std::string, std::string>>& fields);
    const std::vector<std::string>& Lines() const { return lines_; }
    // A value that is written as "********" wherever it appears.
    void AddSecret(const std::string& value) {
        if (!value.empty()) secrets_.push_back(value);
    }

private:
    std::string path_;
    std::vector<std::string> lines_;
    std::vector<std::string> secrets_;
};

// A value as the journal writes it: bare when it is one plain word, else quoted with \r \n \" \\ escaped.
std::string JournalValue(const std::string& value);

}  // namespace talvona::sim
