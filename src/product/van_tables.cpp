#include "product/van_tables.h"

namespace talvona {

const std::array<std::string, kVanCount> VanShortNames = {
    "Daou", "FDK", "JTNET", "KCP", "KFTC", "KICC", "KIS", "KOCES", "KOVAN", "KSNET", "NICE", "SMARTRO", "SPC"};

const std::array<std::string, kVanCount> VanDisplayNames = {
    "DAOU (다우데이타)",      "FDK (파이서브)",         "JTNet (제이티넷)", "KCP (NHN한국사이버결제)",
    "KFTC (금융결제원)",      "KICC (한국정보통신)",    "KIS정보통신",      "KOCES (한국신용카드결제)",
    "KOVAN (코밴)",           "KSNET (케이에스넷)",     "NICE정보통신",     "Smartro (스마트로)",
    "SPC네트웍스"};

const std::array<std::string, 3> IcReaderChoices = {"IC단말기 연동", "가상단말기(VCat)", "IC리더 인증 프로그램"};

// IC terminal link, virtual terminal, IC reader authentication program.
const std::array<std::array<bool, 3>, kVanCount> VanReaderOptions = {{
    {true, true, true},   // Daou
    {true, true, true},   // FDK
    {true, true, true},   // JTNET
    {true, true, false},  // KCP
    {true, true, false},  // KFTC
    {true, true, false},  // KICC
    {true, true, true},   // KIS
    {true, true, false},  // KOCES
    {true, true, false},  // KOVAN
    {true, true, false},  // KSNET
    {true, true, false},  // NICE
    {true, true, false},  // Smartro
    {true, false, true},  // SPC
}};

}  // namespace talvona
