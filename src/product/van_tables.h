// The card VAN operators and their IC reader choices.
#pragma once

#include <array>
#include <string>

namespace talvona {

enum class TVanType { vanDaou, vanFDK, vanJTNET, vanKCP, vanKFTC, vanKICC, vanKIS, vanKOCES, vanKOVAN, vanKSNET, vanNICE, vanSmartro, vanSPC };
constexpr int kVanCount = 13;

// Package names, installed-VAN record sections and preset-file keys, by ordinal.
extern const std::array<std::string, kVanCount> VanShortNames;
// The operator list's items, by ordinal.
extern const std::array<std::string, kVanCount> VanDisplayNames;

// The three reader items, in the order they are offered.
extern const std::array<std::string, 3> IcReaderChoices;
// Which reader items each operator offers, by ordinal and in the order of IcReaderChoices.
extern const std::array<std::array<bool, 3>, kVanCount> VanReaderOptions;

}  // namespace talvona
