#include "platform/sim/folder_name_index.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/sim_pc.h"

namespace talvona::sim {
namespace {

namespace fs = std::filesystem;

// A change made on the host behind the simulated PC's back (by a test, a program, another process) is
// seen by the next lookup, however soon it comes.
TEST(FolderNameIndex, SeesEveryChangeMadeOnTheHostAtTheNextLookup) {
    testing::SimPc pc;
    const fs::path folder = fs::path(pc.Folder()) / "C" / "Work";
    fs::create_directories(folder);
    const int fd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    FolderNameIndex index;
    const auto touch = [&](const char* name) { std::ofstream(folder / name) << "x"; };
    const auto find = [&](const char* name) { return index.FindNoCase(fd, name).value_or("<none>"); };

    EXPECT_EQ(find("velmora.ini"), "<none>");
    touch("Velmora.INI");
    EXPECT_EQ(find("velmora.ini"), "Velmora.INI");
    fs::rename(folder / "Velmora.INI", folder / "VELMORA.ini");
    EXPECT_EQ(find("velmora.ini"), "VELMORA.ini");
    fs::remove(folder / "VELMORA.ini");
    EXPECT_EQ(find("velmora.ini"), "<none>");
    fs::create_directory(folder / "Sub");
    EXPECT_EQ(find("SUB"), "Sub");
    // A name moved in from another folder and out again.
    touch("../Moved.txt");
    fs::rename(folder.parent_path() / "Moved.txt", folder / "Moved.txt");
    EXPECT_EQ(find("moved.TXT"), "Moved.txt");
    fs::rename(folder / "Moved.txt", folder.parent_path() / "Moved.txt");
    EXPECT_EQ(find("moved.TXT"), "<none>");
    ::close(fd);
}

// A folder removed and made again under its name is read afresh, not answered from the old one's names.
TEST(FolderNameIndex, AFolderMadeAgainIsReadAfresh) {
    testing::SimPc pc;
    const fs::path folder = fs::path(pc.Folder()) / "D" / "Talvona";
    fs::create_directories(folder);
    std::ofstream(folder / "Old.dat") << "x";
    FolderNameIndex index;
    int fd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    EXPECT_EQ(index.FindNoCase(fd, "old.dat").value_or("<none>"), "Old.dat");
    ::close(fd);
    fs::remove_all(folder);
    fs::create_directories(folder);
    std::ofstream(folder / "NEW.dat") << "x";
    fd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    EXPECT_EQ(index.FindNoCase(fd, "old.dat").value_or("<none>"), "<none>");
    EXPECT_EQ(index.FindNoCase(fd, "new.DAT").value_or("<none>"), "NEW.dat");
    ::close(fd);
}

}  // namespace
}  // namespace talvona::sim
