#include "base/log_line.h"

#include <cstdio>

#include "base/text.h"

namespace talvona {

std::string LogFileName(const std::string& logFolder, const LocalTime& date) {
    char stamp[16];
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d", date.year, date.month, date.day);
    return logFolder + "\\Setup_" + stamp + ".log";
}

std::string FitColumn(const std::string& text, size_t width) {
    std::string out;
    size_t chars = 0;
    for (size_t i = 0; i < text.size() && chars < width;) {
        size_t len = 1;
        auto lead = static_cast<unsigned char>(text[i]);
        if (lead >= 0xF0) len = 4;
        else if (lead >= 0xE0) len = 3;
        else if (lead >= 0xC0) len = 2;
        out += text.substr(i, len);
        i += len;
        ++chars;
    }
    out.append(width - chars, ' ');
    return out;
}

std::string FormatLogEntry(bool error, const LocalTime& t, const std::string& stepName, const std::string& message) {
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d_%02d:%02d:%02d.%03d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second, t.millisecond);
    std::string entry = std::string(error ? "Err" : "Msg") + " " + stamp + " <" + FitColumn(stepName, 40) + "> " + message;
    // Each CR, LF or CR LF of the message ends a line of its own, as the log has always been read back.
    std::string out;
    for (const std::string& line : SplitLines(entry + "\r\n")) out += line + "\r\n";
    return out;
}

std::string MaskSecrets(std::string text, const std::vector<std::string>& secrets) {
    for (const std::string& secret : secrets) {
        if (secret.empty()) continue;
        // Inside a quoted command-line value each double quote is doubled; inside an SQL literal each single quote.
        std::string doubled, sqlDoubled;
        for (char c : secret) {
            doubled += c == '"' ? std::string("\"\"") : std::string(1, c);
            sqlDoubled += c == '\'' ? std::string("''") : std::string(1, c);
        }
        for (const std::string& form : {doubled, sqlDoubled, secret}) {
            for (size_t at = text.find(form); at != std::string::npos; at = text.find(form, at + 8)) {
                text.replace(at, form.size(), "********");
            }
        }
    }
    return text;
}

}  // namespace talvona
