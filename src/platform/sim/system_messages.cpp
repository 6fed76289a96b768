// The system message texts of a Korean Windows for the error codes the setup meets.
#include <map>

#include "platform/sim/sim_platform.h"

namespace talvona::sim {

// The table is built at the first call and shared by later ones. Texts are returned as they stand,
// so the %1 in the message for 193 is not replaced by a file name here.
std::string KoreanSystemMessage(uint32_t code) {
    static const std::map<uint32_t, std::string> texts = {
        {0, "작업을 완료했습니다."},
        {2, "지정된 파일을 찾을 수 없습니다."},
        {3, "지정된 경로를 찾을 수 없습니다."},
        {5, "액세스가 거부되었습니다."},
        {13, "데이터가 잘못되었습니다."},
        {15, "시스템에서 지정된 드라이브를 찾을 수 없습니다."},
        {21, "장치가 준비되지 않았습니다."},
        {32, "다른 프로세스가 파일을 사용 중이기 때문에 프로세스가 액세스 할 수 없습니다."},
        {59, "예기치 않은 네트워크 오류가 발생했습니다."},
        {80, "파일이 있습니다."},
        {87, "매개 변수가 틀립니다."},
        {112, "디스크 공간이 부족합니다."},
        {123, "파일 이름, 디렉터리 이름 또는 볼륨 레이블 구문이 잘못되었습니다."},
        {145, "디렉터리가 비어 있지 않습니다."},
        {183, "파일이 이미 있으므로 만들 수 없습니다."},
        {126, "지정된 모듈을 찾을 수 없습니다."},
        {193, "%1은(는) 올바른 Win32 응용 프로그램이 아닙니다."},
        {0x80004005u, "지정되지 않은 오류입니다."},
        {1060, "지정된 서비스가 설치된 서비스가 아닙니다."},
        {1223, "사용자가 작업을 취소했습니다."},
        {1460, "제한 시간이 만료되어 이 작업이 반환되었습니다."},
    };
    // A code without an entry gives an empty string, so a caller that shows the text must allow
    // for having none.
    auto it = texts.find(code);
    return it == texts.end() ? "" : it->second;
}

}  // namespace talvona::sim
