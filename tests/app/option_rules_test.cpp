#include <gtest/gtest.h>

#include <iterator>

#include "product/van_tables.h"
#include "support/sim_pc.h"

namespace talvona {
namespace {

using testing::SimPc;

class OptionRulesTest : public ::testing::Test {
protected:
    void SetUp() override {
        pc.Form().FormCreate();
        pc.Form().FormShow();
    }
    TSetupMainForm& f() { return pc.Form(); }
    SimPc pc;
};

TEST_F(OptionRulesTest, CheckingTheVanModuleSelectsDaouWithAllReaders) {
    f().VanModuleCheckBox.SetChecked(true);
    // No operator was picked: ticking the box alone selects the first one and fills the reader
    // list, whose last item becomes the choice.
    EXPECT_EQ(f().VanModuleComboBox.ItemIndex, 0);
    EXPECT_TRUE(f().VanModuleComboBox.Enabled);
    EXPECT_TRUE(f().VanICComboBox.Enabled);
    EXPECT_EQ(f().VanICComboBox.Items,
              (std::vector<std::string>{"IC단말기 연동", "가상단말기(VCat)", "IC리더 인증 프로그램"}));
    EXPECT_EQ(f().VanICComboBox.Text(), "IC리더 인증 프로그램");
    EXPECT_TRUE(f().SetupButton.Enabled);
    EXPECT_TRUE(f().SetupFolderEdit.Enabled);
    EXPECT_EQ(f().VanModuleLabel.Font.color, clInfoBk);
}

// The three lists differ in which of the two later readers an operator lacks, so the default
// reader falls on a different item from one operator to the next.
TEST_F(OptionRulesTest, EachOperatorOffersItsReaderItemsAndSelectsTheLast) {
    const std::vector<std::string> all = {"IC단말기 연동", "가상단말기(VCat)", "IC리더 인증 프로그램"};
    const std::vector<std::string> noReader = {"IC단말기 연동", "가상단말기(VCat)"};
    const std::vector<std::string> noVCat = {"IC단말기 연동", "IC리더 인증 프로그램"};
    const struct {
        const char* van;
        std::vector<std::string> items;
    } cases[] = {
        {"DAOU (다우데이타)", all},         {"FDK (파이서브)", all},            {"JTNet (제이티넷)", all},
        {"KCP (NHN한국사이버결제)", noReader}, {"KFTC (금융결제원)", noReader},    {"KICC (한국정보통신)", noReader},
        {"KIS정보통신", all},              {"KOCES (한국신용카드결제)", noReader}, {"KOVAN (코밴)", noReader},
        {"KSNET (케이에스넷)", noReader},     {"NICE정보통신", noReader},          {"Smartro (스마트로)", noReader},
        {"SPC네트웍스", noVCat},
    };
    f().VanModuleCheckBox.SetChecked(true);
    // This must be an ASSERT: the loop indexes Items with the table's positions and would read
    // past the end of a shorter list.
    ASSERT_EQ(f().VanModuleComboBox.Items.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(f().VanModuleComboBox.Items[i], cases[i].van) << "the list is in operator order";
        f().VanModuleComboBox.Pick(static_cast<int>(i));
        EXPECT_EQ(f().VanICComboBox.Items, cases[i].items) << cases[i].van;
        // The last item is selected, so a list of three gives index 2 and a list of two gives
        // index 1.
        EXPECT_EQ(f().VanICComboBox.ItemIndex, static_cast<int>(cases[i].items.size()) - 1) << cases[i].van;
        EXPECT_TRUE(f().SetupButton.Enabled) << cases[i].van;
    }
}

TEST_F(OptionRulesTest, UncheckingKeepsListsAndRecheckingRefillsTheReaders) {
    f().VanModuleCheckBox.SetChecked(true);
    // Index 8 is KOVAN, which offers two readers. The pick leaves reader 1 selected, so picking 0
    // next makes a choice that differs from the default.
    f().VanModuleComboBox.Pick(8);
    f().VanICComboBox.Pick(0);
    f().VanModuleCheckBox.SetChecked(false);
    EXPECT_FALSE(f().VanModuleComboBox.Enabled);
    EXPECT_FALSE(f().VanICComboBox.Enabled);
    EXPECT_EQ(f().VanModuleComboBox.ItemIndex, 8);
    EXPECT_EQ(f().VanICComboBox.ItemIndex, 0);
    EXPECT_FALSE(f().SetupButton.Enabled);
    EXPECT_FALSE(f().SetupFolderEdit.Enabled);
    // Ticking again fills the reader list anew and selects its last item, so the index goes from 0
    // back to 1 while the operator stays.
    f().VanModuleCheckBox.SetChecked(true);
    EXPECT_EQ(f().VanICComboBox.ItemIndex, 1) << "the earlier choice is lost";
}

TEST_F(OptionRulesTest, TheEngineAloneEnablesTheButtonButNotTheFolder) {
    // The SQL Server branch of the row, which the start-up inventory hides, as a restored option set has it.
    f().SQLEngineComboBox.Enabled = true;
    f().SQLDBFileCheckBox.Enabled = true;
    // The engine list stands at its first item, the order-only one, which makes the run worth
    // starting but puts nothing into the folder.
    f().SQLEngineCheckBox.SetChecked(true);
    EXPECT_TRUE(f().SetupButton.Enabled);
    EXPECT_FALSE(f().SetupFolderEdit.Enabled);
    EXPECT_TRUE(f().SQLEngineComboBox.Enabled);
    EXPECT_FALSE(f().SQLDBFileCheckBox.Checked()) << "the order-only engine needs no database file";
    f().SQLEngineComboBox.Pick(1);
    EXPECT_TRUE(f().SQLDBFileCheckBox.Checked());
    EXPECT_TRUE(f().SetupFolderEdit.Enabled) << "the database file needs the folder";
    EXPECT_EQ(f().SQLDBFileLabel.Font.color, clInfoBk);
    // Clearing the engine also clears the database file that its pick had ticked. With nothing
    // else chosen, the install button goes off again.
    f().SQLEngineCheckBox.SetChecked(false);
    EXPECT_FALSE(f().SQLDBFileCheckBox.Checked());
    EXPECT_FALSE(f().SetupButton.Enabled);
}

TEST_F(OptionRulesTest, LabelColoursFollowTheBoxes) {
    f().ProgramPosCheckBox.SetChecked(true);
    EXPECT_EQ(f().ProgramPosLabel.Font.color, clInfoBk);
    EXPECT_EQ(f().ProgramBackLabel.Font.color, clPlain);
    EXPECT_EQ(f().DuvessaLabel.Font.color, clSilver) << "a disabled box's label is silver";
    EXPECT_EQ(f().SQLEngineLabel.Font.color, clPlain);
    f().ProgramPosCheckBox.Enabled = false;
    // The handler is called by hand so that colours and button are worked out again with the box
    // now disabled but still ticked.
    f().CheckBoxClick(&f().ProgramPosCheckBox);
    EXPECT_EQ(f().ProgramPosLabel.Font.color, clInfoBk) << "a program label ignores the enabled state";
    EXPECT_FALSE(f().SetupButton.Enabled) << "a checked but disabled box is not chosen";
}

// Two clicks on the same label bring the box back to unticked. The card reader label at the end
// belongs to a disabled box, so its click changes nothing.
TEST_F(OptionRulesTest, ALabelClickTogglesOnlyAnEnabledBox) {
    f().CheckBoxLabelClick(&f().ProgramBackLabel);
    EXPECT_TRUE(f().ProgramBackCheckBox.Checked());
    f().CheckBoxLabelClick(&f().ProgramBackLabel);
    EXPECT_FALSE(f().ProgramBackCheckBox.Checked());
    f().CheckBoxLabelClick(&f().VanVCatLabel);
    EXPECT_FALSE(f().VanVCatCheckBox.Checked());
}

// Text that is blank after trimming, or equal to the placeholder, counts as empty and turns
// silver. Real input such as " 김대리 " stays as typed, outer blanks included, in black.
TEST_F(OptionRulesTest, DealerFieldsSwapTheirPlaceholders) {
    const struct {
        const char* typed;
        const char* after;
        TColor color;
    } cases[] = {{"   ", "이름", clSilver}, {"", "이름", clSilver}, {"이름", "이름", clSilver}, {" 김대리 ", " 김대리 ", clBlack}};
    for (const auto& c : cases) {
        f().ProxyNameEditEnter();
        EXPECT_EQ(f().ProxyNameEdit.Font.color, clBlack);
        f().ProxyNameEdit.Text = c.typed;
        f().ProxyNameEditExit();
        EXPECT_EQ(f().ProxyNameEdit.Text, c.after) << "typed '" << c.typed << "'";
        EXPECT_EQ(f().ProxyNameEdit.Font.color, c.color) << "typed '" << c.typed << "'";
        // Puts the placeholder back so that each case enters the field as an untouched one.
        f().ProxyNameEdit.Text = "이름";
    }
    f().ProxyPhoneEditEnter();
    EXPECT_EQ(f().ProxyPhoneEdit.Text, "");
}

TEST(FolderBrowser, PutsTheChosenFolderWithoutBackslash) {
    SimPc pc;
    // Two answers are queued for three clicks: a folder with a trailing backslash, then a cancel.
    // The third click finds the queue empty.
    pc.Script("browse \"D:\\Shop\\\"").Script("browse cancel");
    pc.Form().SetupFolderEdit.Text = "D:\\Old\\";
    pc.Form().SetupFolderButtonClick();
    EXPECT_EQ(pc.Form().SetupFolderEdit.Text, "D:\\Shop");
    pc.Form().SetupFolderButtonClick();
    EXPECT_EQ(pc.Form().SetupFolderEdit.Text, "D:\\Shop");
    pc.Form().SetupFolderButtonClick();
    EXPECT_EQ(pc.Form().SetupFolderEdit.Text, "D:\\Shop") << "an unanswered browser is a cancel";
    EXPECT_NE(pc.Journal().back().find("unanswered=yes"), std::string::npos);
}

TEST(DealerHelp, IsShownWithoutLogging) {
    SimPc pc;
    pc.Form().SetupFolderEdit.Text = "D:\\Shop\\";
    pc.Form().ProxyHelpButtonClick();
    // The single entry is the help text itself. The size is asserted first because the next line
    // reads element 0.
    ASSERT_EQ(pc.Journal().size(), 1u);
    EXPECT_NE(pc.Journal()[0].find("[설치대리점]"), std::string::npos);
    EXPECT_FALSE(pc.Exists("D:\\Shop\\Log"));
}

}  // namespace
}  // namespace talvona
