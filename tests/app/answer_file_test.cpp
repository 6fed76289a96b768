/*
 * Checks the two parsers that let the setup run unattended: one turns an answer file's text into
 * answers or an error, the other takes the unattended switches out of the command line. The texts
 * and argument lists are passed in directly, so no file is opened and no state passes between
 * tests. Good input is checked value by value, while faulty input runs through parameter tables
 * that hold just the start of the expected message. Answers are also asked the way the setup asks
 * them, by a message box's text.
 */
#include "app/answer_file.h"

#include <gtest/gtest.h>

namespace talvona {
namespace {

// The spellings vary on purpose: blanks around "=", a key in lower case, "0" and "TRUE" beside
// "yes", a comment line, CR LF endings and a quoted folder whose quotes must not reach the value.
TEST(AnswerFile, ReadsEveryKeyOfADealersFile) {
    const AnswerFileRead read = ReadAnswerFile(
        "; store 17\r\n"
        "[Setup]\r\n"
        "POS = yes\r\n"
        "backoffice=0\r\n"
        "VAN=kis\r\n"
        "Reader=가상단말기(VCat)\r\n"
        "Engine=TRUE\r\n"
        "Folder=\"D:\\Talvona\\Store 17\"\r\n"
        "DealerName=한빛 POS\r\n"
        "DealerPhone=02-123-4567\r\n"
        "[Questions]\r\n"
        "OverwriteDatabase=yes\r\n");
    // Stops the test here on a failed read, since the next line dereferences the answers.
    ASSERT_TRUE(read.answers) << read.error;
    const Answers& a = *read.answers;
    EXPECT_EQ(a.pos, true);
    EXPECT_EQ(a.backOffice, false);
    EXPECT_EQ(a.van, 6);
    EXPECT_EQ(a.reader, 1);
    EXPECT_EQ(a.engine, true);
    EXPECT_EQ(a.folder, "D:\\Talvona\\Store 17");
    EXPECT_EQ(a.dealerName, "한빛 POS");
    EXPECT_EQ(a.dealerPhone, "02-123-4567");
    // The file's OverwriteDatabase key is found from the message's wording, so a reworded question
    // would lose its answer.
    EXPECT_EQ(a.AnswerFor("젠트라 벨모라 데이터베이스 파일이 이미 설치되어 있습니다.\r새로 설치하면 기존 데이터는 모두 삭제되고 "
                          "되살릴 수 없습니다.\r\r지금 덮어쓰시겠습니까?"),
              true);
}

// "no" and an empty value both give -1, a definite choice of no operator, which differs from
// leaving the key out.
TEST(AnswerFile, VanByDisplayNameOrNone) {
    EXPECT_EQ(ReadAnswerFile("[Setup]\nVAN=SPC네트웍스\n").answers->van, 12);
    EXPECT_EQ(ReadAnswerFile("[Setup]\nVAN=no\n").answers->van, -1);
    EXPECT_EQ(ReadAnswerFile("[Setup]\nVAN=\n").answers->van, -1);
    EXPECT_FALSE(ReadAnswerFile("[Setup]\n").answers->van) << "an absent key leaves the window's choice";
}

// The name becomes part of the test's name, so it must be unique in the table and hold only
// letters and digits.
struct Faulty {
    const char* name;
    const char* text;
    const char* error;
};

class AnswerFileFaults : public ::testing::TestWithParam<Faulty> {};

TEST_P(AnswerFileFaults, NameTheLineAndTheKey) {
    const AnswerFileRead read = ReadAnswerFile(GetParam().text);
    EXPECT_FALSE(read.answers);
    // rfind from position 0 can match only at the start, so a row may leave out the end of a long
    // message.
    EXPECT_EQ(read.error.rfind(GetParam().error, 0), 0u) << read.error;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AnswerFileFaults,
    ::testing::Values(
        Faulty{"UnknownKey", "[Setup]\nPOS=yes\nPrinter=COM3\n", "line 3, key Printer: not a key of [Setup]"},
        Faulty{"UnknownSection", "[Setup]\nPOS=yes\n[Printer]\n", "line 3: [Printer] is not a section"},
        Faulty{"KeyBeforeSection", "POS=yes\n[Setup]\n", "line 1, key POS: stands before the first section"},
        Faulty{"NoEquals", "[Setup]\nPOS\n", "line 2, key POS: has no '='"},
        Faulty{"GivenTwice", "[Setup]\nPOS=yes\n\nPos=no\n", "line 4, key Pos: given twice (first on line 2)"},
        Faulty{"NotYesOrNo", "[Setup]\nEngine=maybe\n", "line 2, key Engine: 'maybe' is not yes or no"},
        Faulty{"UnknownVan", "[Setup]\nVAN=KISS\n", "line 2, key VAN: 'KISS' is not a VAN operator"},
        Faulty{"UnknownReader", "[Setup]\nVAN=KIS\nReader=usb\n", "line 3, key Reader: 'usb' is not a reader"},
        // SPC offers the terminal link and the authentication program, not the virtual terminal.
        Faulty{"ReaderTheVanLacks", "[Setup]\nReader=vcat\nVAN=SPC\n", "line 2, key Reader: SPC does not offer"},
        Faulty{"ReaderWithoutVan", "[Setup]\nReader=terminal\n", "line 2, key Reader: a reader needs a VAN operator"},
        Faulty{"ReaderWithVanNo", "[Setup]\nVAN=no\nReader=terminal\n", "line 3, key Reader: a reader needs"},
        Faulty{"RelativeFolder", "[Setup]\nFolder=POS\n", "line 2, key Folder: 'POS' is not a full folder path"},
        Faulty{"DriveRelativeFolder", "[Setup]\nFolder=D:POS\n", "line 2, key Folder:"},
        Faulty{"WildcardInFolder", "[Setup]\nFolder=D:\\P*S\n", "line 2, key Folder:"},
        Faulty{"StreamInFolder", "[Setup]\nFolder=D:\\POS:x\n", "line 2, key Folder:"},
        Faulty{"UndecodableBytes", "[Setup]\nDealerName=\xEF\xBF\xBD\n", "line 2: bytes that are neither"},
        Faulty{"UnknownQuestion", "[Questions]\nReboot=yes\n", "line 2, key Reboot: not a key of [Questions]"},
        Faulty{"QuestionNotYesOrNo", "[Questions]\nKiccIcReader=sometimes\n", "line 2, key KiccIcReader: 'sometimes'"}),
    [](const ::testing::TestParamInfo<Faulty>& info) { return std::string(info.param.name); });

// The first file has no [Questions] section, so its replies are the defaults, which differ by
// question: no to the IC reader, yes to the removal.
TEST(AnswerFile, QuestionsTakeTheirKeyOrTheirDefault) {
    const Answers none = *ReadAnswerFile("[Setup]\n").answers;
    const Answers given = *ReadAnswerFile("[Questions]\nkiccicreader=yes\n").answers;
    const std::string kicc = "ED-946, ED-947 IC리더를 사용하십니까?\r(전용 프로그램이 설치됩니다.)";
    const std::string inUse = "'VelmoraPOS.exe' 파일이 실행 중이거나 열려있어 설치할 수 없습니다.\r설치를 계속 하려면 ...";
    EXPECT_EQ(none.AnswerFor(kicc), false);
    EXPECT_EQ(given.AnswerFor(kicc), true);
    EXPECT_EQ(none.AnswerFor(inUse), false) << "nobody can close the program that holds the file";
    EXPECT_EQ(none.AnswerFor("젠트라 벨모라 프로그램을 제거하시겠습니까?"), true);
    // A text that matches no known question must not come out as yes.
    EXPECT_FALSE(none.AnswerFor("처음 보는 질문입니까?"));
}

// The arguments come without the program's name; rest is what remains, in its order, once /silent,
// /answers and the path are taken out.
struct SwitchCase {
    const char* name;
    std::vector<std::string> args;
    bool silent;
    std::string answerFile;
    std::vector<std::string> rest;
    const char* error;  // the start of the error; empty for none
};

class SetupSwitchesTest : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(SetupSwitchesTest, SplitsTheUnattendedSwitchesFromTheRest) {
    const SwitchCase& c = GetParam();
    const SetupSwitches s = ReadSetupSwitches(c.args);
    EXPECT_EQ(s.error.rfind(c.error, 0), 0u) << s.error;
    // A row that expects an error ends here, so its other columns are not compared.
    if (*c.error != '\0') return;
    EXPECT_EQ(s.silent, c.silent);
    EXPECT_EQ(s.answerFile, c.answerFile);
    EXPECT_EQ(s.arguments, c.rest);
}

// /silent alone is refused for an installation but accepted with /uninstall or /layout, which need
// no answer file. In AnswersFollowedBySwitch, "/silent" must not be taken as the path.
INSTANTIATE_TEST_SUITE_P(
    Cases, SetupSwitchesTest,
    ::testing::Values(
        SwitchCase{"WindowRun", {"D:\\pkg"}, false, "", {"D:\\pkg"}, ""},
        SwitchCase{"Install", {"/silent", "/answers", "D:\\rollout\\store.ini"}, true, "D:\\rollout\\store.ini", {}, ""},
        SwitchCase{"AnyCaseAnyOrder", {"D:\\pkg", "/ANSWERS", "\\\\dealer\\share\\a.ini", "/Silent"}, true,
                   "\\\\dealer\\share\\a.ini", {"D:\\pkg"}, ""},
        SwitchCase{"Uninstall", {"/uninstall", "D:\\POS\\", "ZentraVelmora", "/silent"}, true, "",
                   {"/uninstall", "D:\\POS\\", "ZentraVelmora"}, ""},
        SwitchCase{"Layout", {"/silent", "/layout", "E:\\Bundle"}, true, "", {"/layout", "E:\\Bundle"}, ""},
        SwitchCase{"InstallWithoutAnswers", {"/silent"}, true, "", {}, "an unattended installation needs its answers"},
        SwitchCase{"AnswersWithoutSilent", {"/answers", "D:\\a.ini"}, false, "", {}, "/answers is read only by"},
        SwitchCase{"AnswersWithoutPath", {"/silent", "/answers"}, true, "", {}, "/answers must be followed"},
        SwitchCase{"AnswersFollowedBySwitch", {"/answers", "/silent"}, true, "", {}, "/answers must be followed"},
        SwitchCase{"RelativeAnswerFile", {"/silent", "/answers", "store.ini"}, true, "", {}, "the answer file 'store.ini'"}),
    [](const ::testing::TestParamInfo<SwitchCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace talvona
