#include "support/SimRig.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

namespace ondrel {
namespace {

using D = Ds1921Device;

TEST(SimStateFile, NewLoggerContent)
{
    const SimState s = NewSimState(Ds1921Model::Z, 0x42, test::kT0);
    EXPECT_EQ(ModelFromRom(s.rom), Ds1921Model::Z);
    EXPECT_EQ(s.memory[D::kStatus], D::kMemClr);
    EXPECT_EQ(s.memory[D::kControl] & D::kEosc, 0) << "clock running";
    EXPECT_EQ(s.memory[0x100], 0x55);
    EXPECT_EQ(s.memory[0x104], 0x55);
    for (int a = D::kMissionCounter; a < 0x220; ++a)
        EXPECT_EQ(s.memory[static_cast<std::size_t>(a)], 0) << a;
    EXPECT_EQ(s.memory[0x202], 0x09);
}

TEST(SimStateFile, RoundTripKeepsEveryByte)
{
    test::SimRig rig;
    ASSERT_TRUE(rig.startMission(2, 1, D::kRollOver));
    rig.advance(600);
    SimState s = CaptureState(*rig.dev);
    s.temperature = {-3.25, 1.5, 90.0};
    const std::string json = SerializeSimState(s);
    const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(json)).object();
    EXPECT_EQ(o["format"].toString(), "ondrel-sim-ds1921/1");
    EXPECT_EQ(o["saved_at"].toString(), "2024-03-01T09:10:30");
    EXPECT_EQ(o["rom"].toString().left(2), "21");
    EXPECT_EQ(o["memory"].toString().size(), 16384);

    SimState back;
    std::string error;
    ASSERT_TRUE(ParseSimState(json, back, error)) << error;
    EXPECT_EQ(back.rom, s.rom);
    EXPECT_EQ(back.memory, s.memory);
    EXPECT_EQ(back.savedAt, s.savedAt);
    EXPECT_EQ(back.temperature.base, -3.25);
    EXPECT_EQ(back.temperature.periodMinutes, 90.0);

    QTemporaryDir dir;
    const std::string path = dir.filePath("logger.json").toStdString();
    ASSERT_TRUE(SaveSimState(path, s, error)) << error;
    ASSERT_TRUE(LoadSimState(path, back, error)) << error;
    EXPECT_EQ(back.memory, s.memory);
}

// Saving and loading later gives the logger the same memory as if it had
// been running all the time: the clock runs on and the samples that fell due
// are logged.
TEST(SimStateFile, LoadCatchesUpWithTheClock)
{
    test::SimRig live;
    ASSERT_TRUE(live.startMission(3, 2, 0, 120, 125));
    SimState saved;
    std::string error;
    ASSERT_TRUE(ParseSimState(SerializeSimState(CaptureState(*live.dev)), saved, error)) << error;

    live.advance(3 * 3600 + 7);
    test::SimRig later(saved);
    later.advance(3 * 3600 + 7);
    EXPECT_EQ(later.dev->missionSamples(), 60u);
    EXPECT_EQ(later.mem(), live.mem());

    saved.memory[D::kControl] |= D::kEosc;
    test::SimRig stopped(saved);
    stopped.advance(3600);
    EXPECT_EQ(stopped.dev->missionSamples(), 0u);
    EXPECT_EQ(stopped.mem()[0x201], saved.memory[0x201]) << "a stopped oscillator does not run on";
}

struct BadFile {
    const char* name;
    const char* key;     // field to replace (empty: whole document)
    const char* value;   // its JSON text
    const char* message; // part of the error
};

class SimStateRefused : public ::testing::TestWithParam<BadFile> {};

TEST_P(SimStateRefused, WithAClearMessage)
{
    const BadFile& c = GetParam();
    const SimState good = NewSimState(Ds1921Model::G, 1, test::kT0);
    std::string json;
    if (std::string(c.key).empty()) {
        json = c.value;
    } else {
        QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(SerializeSimState(good))).object();
        o[c.key] = QJsonDocument::fromJson(QByteArray("[") + c.value + "]").array().at(0);
        json = QJsonDocument(o).toJson().toStdString();
    }
    SimState out = good;
    out.savedAt = 0;
    std::string error;
    EXPECT_FALSE(ParseSimState(json, out, error));
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    EXPECT_EQ(out.savedAt, 0) << "a refused file changes nothing";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SimStateRefused,
    ::testing::Values(BadFile{"not_json", "", "{\"format\": ", "not a JSON object"},
                      BadFile{"wrong_format", "format", "\"ondrel-sim-ds1921/2\"", "format must be"},
                      BadFile{"rom_short", "rom", "\"21AABBCCDDEEFF\"", "16 hex digits"},
                      BadFile{"rom_not_hex", "rom", "\"21AABBCCDDEEFFGG\"", "not hexadecimal"},
                      BadFile{"rom_bad_crc", "rom", "\"2101000000000000\"", "CRC-8"},
                      BadFile{"memory_short", "memory", "\"00FF\"", "16384 hex digits"},
                      BadFile{"memory_not_hex", "memory", "\"0x\"", "not hexadecimal"},
                      BadFile{"saved_at_pattern", "saved_at", "\"2024/03/01 09:00:00\"", "yyyy-mm-ddThh:nn:ss"},
                      BadFile{"saved_at_no_date", "saved_at", "\"2024-02-30T09:00:00\"", "no valid time"},
                      BadFile{"temperature_text", "temperature", "{\"base\": \"warm\"}", "temperature.base"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SimStateFile, OtherFamilyWithGoodCrcIsRefused)
{
    SimState s = NewSimState(Ds1921Model::G, 1, test::kT0);
    s.rom[0] = 0x10;
    s.rom[7] = Crc8(std::span<const std::uint8_t>(s.rom.data(), 7));
    SimState out;
    std::string error;
    EXPECT_FALSE(ParseSimState(SerializeSimState(s), out, error));
    EXPECT_NE(error.find("family must be 21"), std::string::npos) << error;
    EXPECT_FALSE(LoadSimState("/nonexistent/logger.json", out, error));
    EXPECT_NE(error.find("/nonexistent/logger.json"), std::string::npos) << error;
}

} // namespace
} // namespace ondrel
