// The main window's model: serial-port numbering, the recent-file list, the
// data-window table with its same-data rule, and the logger enabling rules.
#include "shell/Cp932.h"
#include "shell/DataWindowTable.h"
#include "shell/LoggerSession.h"
#include "shell/Manual.h"
#include "shell/RecentFiles.h"
#include "shell/SerialPorts.h"
#include "shell/Settings.h"

#include "TempHome.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace ondrel {
namespace {

namespace fs = std::filesystem;

// ------------------------------------------------------------ serial ports

TEST(SerialPorts, NumberMappingTable)
{
    struct Case {
        const char* device;
        std::optional<int> number;
    };
    const Case cases[] = {
        {"ttyS0", 1},
        {"ttyS39", 40},
        {"ttyS40", std::nullopt},
        {"ttyUSB0", 41},
        {"ttyUSB29", 70},
        {"ttyUSB30", std::nullopt},
        {"ttyACM0", 71},
        {"ttyACM29", 100},
        {"ttyACM30", std::nullopt},
        {"ttyS", std::nullopt},
        {"ttyS01", std::nullopt},
        {"ttyS-1", std::nullopt},
        {"ttyUSB1x", std::nullopt},
        {"tty0", std::nullopt},
        {"console", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SerialPortNumber(c.device), c.number) << c.device;
        if (c.number) {
            EXPECT_EQ(SerialDeviceName(*c.number), c.device);
        }
    }
    for (int n : {0, 101, -3})
        EXPECT_EQ(SerialDeviceName(n), "") << n;
    EXPECT_EQ(SerialDevicePath(44), "/dev/ttyUSB3");
}

class SerialPortListTest : public ::testing::Test {
protected:
    void addTty(const std::string& name, bool withDevice)
    {
        fs::create_directories(fs::path(dir.path().toStdString()) / name);
        if (withDevice)
            fs::create_directories(fs::path(dir.path().toStdString()) / name / "device");
    }
    QTemporaryDir dir;
};

TEST_F(SerialPortListTest, ListsPresentDevicesInPortOrder)
{
    addTty("ttyUSB0", true);
    addTty("ttyS2", true);
    addTty("ttyS0", true);
    addTty("ttyACM1", true);
    addTty("tty1", true);     // a virtual console
    addTty("ttyS5", false);   // no hardware behind it
    addTty("ttyUSB31", true); // outside the mapping
    const auto ports = ListSerialPorts(dir.path().toStdString());
    std::vector<std::string> names;
    for (const auto& p : ports)
        names.push_back(p.device);
    EXPECT_EQ(names, (std::vector<std::string>{"ttyS0", "ttyS2", "ttyUSB0", "ttyACM1"}));
    EXPECT_EQ(ports[2].number, 41);
}

TEST_F(SerialPortListTest, KeepsTheLowestTwentyOne)
{
    for (int i = 0; i < 25; ++i)
        addTty("ttyS" + std::to_string(i), true);
    const auto ports = ListSerialPorts(dir.path().toStdString());
    ASSERT_EQ(ports.size(), static_cast<std::size_t>(kMaxListedSerialPorts));
    EXPECT_EQ(ports.front().number, 1);
    EXPECT_EQ(ports.back().number, 21);
}

TEST(SerialPorts, MissingFolderGivesNoPorts)
{
    EXPECT_TRUE(ListSerialPorts("/nonexistent/sys/class/tty").empty());
}

// ------------------------------------------------------------ recent files

class RecentFilesTest : public test::TempHomeTest {
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        settings = std::make_unique<Settings>(InHome("Ondrel.ini"));
    }
    std::vector<std::string> items(const RecentFiles& r)
    {
        std::vector<std::string> out;
        for (int i = 0; i < kRecentFileCount; ++i)
            if (r.InUse(i))
                out.push_back(r.At(i));
        return out;
    }
    std::vector<std::string> stored()
    {
        RecentFiles fresh;
        fresh.Load(*settings);
        return items(fresh);
    }
    std::unique_ptr<Settings> settings;
};

TEST_F(RecentFilesTest, NewPathGoesOnTopAndIsPersisted)
{
    RecentFiles r;
    r.Load(*settings);
    r.Update("/d/a.thm", *settings);
    r.Update("/d/b.thm", *settings);
    r.Update("/d/c.thm", *settings);
    EXPECT_EQ(items(r), (std::vector<std::string>{"/d/c.thm", "/d/b.thm", "/d/a.thm"}));
    EXPECT_EQ(stored(), items(r));
    EXPECT_EQ(r.Caption(0), "&0 /d/c.thm");
    EXPECT_EQ(r.Caption(5), "");
    EXPECT_EQ(RecentFiles::PathFromCaption(r.Caption(2)), "/d/a.thm");
}

TEST_F(RecentFilesTest, ExistingPathMovesUpWithoutDuplicate)
{
    RecentFiles r;
    for (const char* p : {"/a", "/b", "/c", "/d"})
        r.Update(p, *settings);
    r.Update("/b", *settings);
    EXPECT_EQ(items(r), (std::vector<std::string>{"/b", "/d", "/c", "/a"}));
    // Comparison is exact: another letter case is another entry.
    r.Update("/B", *settings);
    EXPECT_EQ(items(r), (std::vector<std::string>{"/B", "/b", "/d", "/c", "/a"}));
    EXPECT_EQ(stored(), items(r));
}

TEST_F(RecentFilesTest, KeepsTenAndDropsTheOldest)
{
    RecentFiles r;
    for (int i = 0; i < 12; ++i)
        r.Update("/f" + std::to_string(i), *settings);
    const auto list = items(r);
    ASSERT_EQ(list.size(), 10u);
    EXPECT_EQ(list.front(), "/f11");
    EXPECT_EQ(list.back(), "/f2");
    EXPECT_EQ(stored(), list);
}

TEST_F(RecentFilesTest, ShrunkListLeavesNoStaleKey)
{
    // A hand-edited file holding one path twice: after the update the
    // shorter list is what the next start reads.
    settings->SetRecentFile(0, "/x");
    settings->SetRecentFile(1, "/y");
    settings->SetRecentFile(2, "/x");
    RecentFiles r;
    r.Load(*settings);
    r.Update("/x", *settings);
    EXPECT_EQ(items(r), (std::vector<std::string>{"/x", "/y"}));
    EXPECT_EQ(stored(), items(r));
}

// ------------------------------------------------------- data-window table

struct FakeWindow {
    int id;
};

TEST(DataWindowTable, SlotsFillLowestFirstAndCount)
{
    DataWindowTable<FakeWindow> t;
    std::vector<FakeWindow> w(kDataFormSlots);
    EXPECT_EQ(t.LowestFreeSlot(), 1);
    for (int i = 1; i <= kDataFormSlots; ++i) {
        const auto slot = t.LowestFreeSlot();
        ASSERT_EQ(slot, i);
        t.Put(*slot, &w[i - 1]);
    }
    EXPECT_EQ(t.UsedCount(), kDataFormSlots);
    EXPECT_EQ(t.LowestFreeSlot(), std::nullopt);
    t.Clear(7);
    EXPECT_EQ(t.LowestFreeSlot(), 7);
    EXPECT_EQ(t.At(7), nullptr);
    EXPECT_EQ(t.At(0), nullptr);
    EXPECT_EQ(t.At(21), nullptr);
    t.Put(21, &w[0]); // outside the table: ignored
    EXPECT_EQ(t.UsedCount(), kDataFormSlots - 1);
    EXPECT_EQ(t.Find([&](const FakeWindow& x) { return &x == &w[9]; }), 10);
}

TEST(SameDataFile, OtherSpellingsOfOneFileMatch)
{
    QTemporaryDir dir;
    const fs::path root = dir.path().toStdString();
    fs::create_directories(root / "sub");
    const std::string file = (root / "sub" / "a.thm").string();
    std::ofstream(file) << "x";
    fs::create_symlink(root / "sub", root / "link");

    EXPECT_TRUE(SameDataFile(file, (root / "sub" / "." / "a.thm").string()));
    EXPECT_TRUE(SameDataFile(file, (root / "sub" / ".." / "sub" / "a.thm").string()));
    EXPECT_TRUE(SameDataFile(file, (root / "link" / "a.thm").string()));
    EXPECT_FALSE(SameDataFile(file, (root / "sub" / "A.thm").string()));
    EXPECT_FALSE(SameDataFile("", ""));
    EXPECT_FALSE(SameDataFile(file, ""));
}

TEST(SameDownload, NeedsUnsavedWindowAndTheSameMission)
{
    auto rec = std::make_unique<TOndrelAll>();
    StoreString(rec->MeasID, "冷蔵庫A");
    StoreString(rec->ROMStr, "2100000012345678");
    rec->StartTime = 45000.5;
    LoggerMissionIdentity logger{std::string(RawString(rec->MeasID)), "2100000012345678", 45000.5};

    EXPECT_TRUE(SameDownload("", *rec, logger));
    EXPECT_FALSE(SameDownload("/saved.thm", *rec, logger));
    auto other = logger;
    other.startTime += 1.0 / 86400000.0; // one millisecond later
    EXPECT_FALSE(SameDownload("", *rec, other));
    other = logger;
    other.romStr = "2100000012345679";
    EXPECT_FALSE(SameDownload("", *rec, other));
    other = logger;
    other.measId += " ";
    EXPECT_FALSE(SameDownload("", *rec, other));
}

// ------------------------------------------------------------ logger rules

TEST(LoggerActions, EnablingRules)
{
    ShellActionInputs in;
    in.logger.present = true;
    in.logger.clockRunning = true;
    in.logger.hasSamples = true;
    in.settingsHistoryNotEmpty = true;
    in.downloadHistoryNotEmpty = true;
    auto e = ComputeLoggerActions(in);
    EXPECT_TRUE(e.environSettei && e.setteiHistory && e.downloadHistory && e.measureSettei && e.clockView && e.dataGet
                && e.haltTime);
    EXPECT_FALSE(e.measureStop);

    in.logger.missionRunning = true;
    e = ComputeLoggerActions(in);
    EXPECT_TRUE(e.measureStop);
    EXPECT_FALSE(e.haltTime);

    // A tool window or the progress panel blocks the settings side only.
    in.actionEnabled = false;
    e = ComputeLoggerActions(in);
    EXPECT_FALSE(e.environSettei || e.setteiHistory || e.measureSettei || e.clockView);
    EXPECT_TRUE(e.dataGet && e.downloadHistory && e.measureStop);

    in.downloadActionEnabled = false;
    e = ComputeLoggerActions(in);
    EXPECT_FALSE(e.dataGet || e.downloadHistory);

    ShellActionInputs none; // no logger, empty histories
    e = ComputeLoggerActions(none);
    EXPECT_TRUE(e.environSettei);
    EXPECT_FALSE(e.setteiHistory || e.downloadHistory || e.measureSettei || e.clockView || e.dataGet || e.measureStop
                 || e.haltTime);
}

// ------------------------------------------------------------------ manual

TEST(Manual, ProgramFolderFirstThenDocumentation)
{
    QTemporaryDir dir;
    const fs::path root = dir.path().toStdString();
    fs::create_directories(root / "bin");
    fs::create_directories(root / "share" / "doc" / "ondrel");
    EXPECT_EQ(FindManual((root / "bin").string()), (root / "bin" / "Ondrel.pdf").string()); // none: first
    std::ofstream((root / "share" / "doc" / "ondrel" / "Ondrel.pdf").string()) << "%PDF";
    EXPECT_EQ(FindManual((root / "bin").string()), (root / "share" / "doc" / "ondrel" / "Ondrel.pdf").string());
    std::ofstream((root / "bin" / "Ondrel.pdf").string()) << "%PDF";
    EXPECT_EQ(FindManual((root / "bin").string()), (root / "bin" / "Ondrel.pdf").string());
    EXPECT_EQ(ShellErrorText(2), "ファイルが見付からない");
    EXPECT_EQ(ShellErrorText(1223), "ユーザーがキャンセルした");
    EXPECT_EQ(ShellErrorText(99), "未定義エラー");
}

} // namespace
} // namespace ondrel
