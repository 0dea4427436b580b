// Writes the seed corpora of the fuzz targets with the program's own
// writers (and, for the older measurement-file layouts that nothing writes
// any more, the test encoder of the published offsets).
//   fuzz_seeds CORPUS_ROOT
#include "Ds2480Scenario.h"
#include "histories/DownloadHistoryStore.h"
#include "histories/HistoryStore.h"
#include "histories/MeasurementFile.h"
#include "logger/Ds1921Protocol.h"
#include "logger/sim/Ds1921Device.h"
#include "logger/sim/SimMission.h"
#include "logger/sim/SimStateFile.h"
#include "logger/sim/SimulatedBus.h"
#include "shell/HandOverMessage.h"
#include "shell/Settings.h"
#include "support/Ds2480TestPeer.h"
#include "support/MeasurementFixtures.h"
#include "support/UsbRig.h"
#include "UsbAnswerTape.h"
#include "logger/usb/Ds2490.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>

namespace fs = std::filesystem;
using namespace ondrel;

namespace {

fs::path root;

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Seed(const char* target, const std::string& name, std::string_view bytes)
{
    fs::create_directories(root / target);
    std::ofstream(root / target / name, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string_view AsText(const void* p, std::size_t n)
{
    return {static_cast<const char*>(p), n};
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: fuzz_seeds CORPUS_ROOT\n";
        return 64;
    }
    root = argv[1];
    const fs::path scratch = fs::temp_directory_path() / ("ondrel-seeds-" + std::to_string(::getpid()));
    fs::create_directories(scratch);

    // Measurement files: every layout, a few samples each, and the current
    // layout through the program's writer.
    for (const test::LayoutSpec& spec : test::kSpecs) {
        const auto bytes = test::Encode(spec, *test::SampleRecord(spec.samplesRequired ? 3 : 0));
        Seed("MeasurementFile", std::string("layout-") + spec.version + ".thm", AsText(bytes.data(), bytes.size()));
    }
    const auto series = test::SeriesRecord(40, [](int i) { return 4.0 + (i % 9) * 0.5; });
    WriteMeasurementFile((scratch / "written.thm").string(), *series);
    Seed("MeasurementFile", "written-40-samples.thm", ReadAll(scratch / "written.thm"));

    // History folders: a settings and a download entry as the stores write them.
    {
        const fs::path folder = scratch / "history";
        fs::create_directories(folder);
        TDMHistory settings(folder.string(), nullptr);
        settings.SetClockForTest([] { return test::At(2024, 5, 1, 10, 0, 0, 0); });
        TSokuteiJouken sj{};
        StoreString(sj.MeasID, "倉庫A 冷蔵室");
        StoreString(sj.Memo1, "メモ");
        sj.Interval = 10;
        sj.TempHighSet = true;
        sj.TempHigh = 30.5;
        settings.PutSokuteiJouken("2C00000012345621", sj);
        TDMDownloadHistory downloads(folder.string(), nullptr);
        downloads.SetClockForTest([] { return test::At(2024, 5, 2, 11, 0, 0, 0); });
        downloads.PutDownloadInfo(*test::SampleRecord(5), 0);
        for (const auto& entry : fs::directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            Seed("HistoryFolder", "entry-" + entry.path().extension().string().substr(1),
                 name + "\n20240101000000_2C00000012345622.cfg\nnotes.txt" + std::string(1, '\0')
                     + ReadAll(entry.path()));
        }
    }

    // Ondrel.ini as the program writes it.
    {
        const fs::path ini = scratch / "Ondrel.ini";
        Settings settings(ini.string());
        settings.IniAccess(true);
        settings.SetRecentFile(0, "/home/user/データ/倉庫A.thm");
        settings.SetExcelLastFile("/home/user/out.xlsx");
        settings.SetOldHistoryCopyFlag(1);
        Seed("SettingsFile", "written.ini", ReadAll(ini));
    }

    // Simulated loggers: a fresh one and one with a running mission.
    const SimState fresh = NewSimState(Ds1921Model::G, 0x2468ACE, 1714550400);
    Seed("SimStateFile", "fresh.json", SerializeSimState(fresh));
    const fs::path mission = scratch / "mission.json";
    SimMission m;
    WriteSimMissionState(mission.string(), m, 1714550400);
    Seed("SimStateFile", "mission.json", ReadAll(mission));

    // Logger memory: the register page and a date record, and a download
    // buffer (register page, memo 2's end, the log) of the mission above.
    SimState running;
    LoadSimState(mission.string(), running);
    for (const auto& [name, state] :
         {std::pair{"fresh", &fresh}, std::pair{"mission", static_cast<const SimState*>(&running)}}) {
        std::string page(reinterpret_cast<const char*>(state->memory.data()) + ds1921::kRegisterAddress, 32);
        const ds1921::DateRecord record = MakeDateRecord(test::At(2024, 5, 1, 10, 0, 0, 0), -0.375);
        page.append(reinterpret_cast<const char*>(record.data()), record.size());
        Seed("LoggerPages", std::string(name) + ".bin", page);

        std::string download = {'\0', '\x0a', '\x01', '\x00'};
        download.append(reinterpret_cast<const char*>(state->memory.data()) + ds1921::kRegisterAddress, 32);
        download.append(reinterpret_cast<const char*>(state->memory.data()) + 0x80, 32);
        download.append(reinterpret_cast<const char*>(state->memory.data()) + ds1921::kFirstLogPage * 32,
                        ds1921::kLogBytes);
        Seed("DownloadDecoder", std::string(name) + ".bin", download);
    }

    // Host sessions with the emulated serial adapter (Ds2480bStream: byte 0
    // the logger, byte 1 the chunks at a wrong rate, then the host's bytes).
    {
        using Bytes = std::vector<std::uint8_t>;
        const RomCode rom = fresh.rom;
        // In data mode an E3h byte goes twice.
        const auto dataMode = [](const Bytes& bytes) {
            Bytes out{0xE1};
            for (const std::uint8_t b : bytes) {
                out.push_back(b);
                if (b == 0xE3)
                    out.push_back(b);
            }
            out.push_back(0xE3);
            return out;
        };
        const auto seed = [](const char* name, std::uint8_t logger, const std::vector<Bytes>& parts) {
            std::string bytes{static_cast<char>(logger), '\0'};
            for (const Bytes& p : parts)
                bytes.append(reinterpret_cast<const char*>(p.data()), p.size());
            Seed("Ds2480bStream", name, bytes);
        };
        const Bytes calibrate{0xC1, 0x17, 0x45, 0x5B, 0x0F};
        Bytes matchRead{0x55};
        matchRead.insert(matchRead.end(), rom.begin(), rom.end());
        matchRead.insert(matchRead.end(), {0xA5, 0x00, 0x02});
        matchRead.resize(matchRead.size() + 34, 0xFF);
        Bytes readRom{0x33};
        readRom.resize(9, 0xFF);
        seed("search-and-read-page", 0,
             {calibrate,
              {0xC1},
              dataMode({0xF0}),
              {0xB1},
              dataMode(Bytes(16, 0x00)),
              {0xA1, 0xC1},
              dataMode(readRom),
              {0xC1},
              dataMode(matchRead)});
        Bytes write{0xCC, 0x0F, 0x00, 0x00};
        for (int i = 0; i < 32; ++i)
            write.push_back(static_cast<std::uint8_t>(0xE0 + i));
        write.insert(write.end(), {0xFF, 0xFF});
        Bytes copy{0xCC, 0x55, 0x00, 0x00, 0x1F, 0xFF, 0xFF};
        seed("write-and-copy", 0, {calibrate, {0xC1}, dataMode(write), {0xC1, 0xEF}, dataMode(copy), {0xED, 0xC1}});
        seed("bits-overdrive-baud", 1,
             {calibrate,
              {0x91, 0x81, 0x93, 0xC1},
              dataMode({0x3C}),
              {0xC9},
              dataMode({0xCC, 0xF0, 0xE0, 0xFF}),
              {0xC1, 0x33, 0x73, 0x0F, 0x7F, 0x0F}});
    }

    // Command lines as the commands take them.
    using namespace std::string_literals;
    Seed("CommandLine", "graph", "\x0c"s + "in.thm\0-o\0g.png\0--width=800"s);
    Seed("CommandLine", "port", "\x81"s + "--port\0sim:l.json\0status\0--unit\0F"s);
    Seed("CommandLine", "dashdash", "\x08"s + "--force\0--\0-o\0-"s);

    // The start command's values: minutes, temperatures, and names with
    // the history they must differ from (NUL-separated).
    Seed("StartMinute", "minute", "2024-03-01 09:05");
    Seed("StartMinute", "leap-day", "2024-02-29 23:59");
    Seed("StartMinute", "no-such-day", "2023-02-29 10:00");
    Seed("Temperature", "negative", "-10.5");
    Seed("Temperature", "plus", "+0.125");
    Seed("Temperature", "limit", "1000");
    Seed("MeasId", "taken", "Room\0Room\0Room(2)"s);
    Seed("MeasId", "raise", "Room(9)\0Room(9)"s);
    Seed("MeasId", "at-limit", "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345\0ABCDEFGHIJKLMNOPQRSTUVWXYZ012345"s);
    Seed("MeasId", "kanji", "冷蔵庫の上段と下段の温度を比べる計測その一\0冷蔵庫の上段と下段の温度を比べる計測その一"s);

    // Hand-over records: one, and two back to back.
    const QByteArray one = EncodeHandOver(1, "/home/user/データ/倉庫A.thm");
    Seed("HandOver", "one", AsText(one.constData(), one.size()));
    const QByteArray two = EncodeHandOver(1, "a.thm") + EncodeHandOver(7, "");
    Seed("HandOver", "two", AsText(two.constData(), two.size()));

    // DS2490 status packets: idle, busy with a block, and with result codes.
    {
        ds2490::Status idle;
        idle.deviceStatus = ds2490::kStatusIdle;
        ds2490::Status busy;
        busy.commCommand = 0x0075;
        busy.commBufferBytes = 2;
        busy.dataOutBytes = 64;
        ds2490::Status failed = idle;
        failed.results = {ds2490::kResultDetect, ds2490::kResultNrs, ds2490::kResultSh | ds2490::kResultCmp};
        for (const auto& [name, status] :
             {std::pair{"idle", &idle}, std::pair{"busy", &busy}, std::pair{"results", &failed}}) {
            const auto bytes = ds2490::EncodeStatus(*status);
            Seed("Ds2490Status", name, AsText(bytes.data(), bytes.size()));
        }
    }

    // The DS2490's answers in a session of the USB driver with the emulated
    // adapter: a logger on the bus, an empty bus, a command that hangs.
    for (const char* name : {"logger", "empty", "stuck"}) {
        const std::string which = name;
        test::UsbRig rig(which == "empty" ? std::vector<SimState>{}
                                          : std::vector<SimState>{NewSimState(Ds1921Model::G, 0x2468ACE, 1714550400)},
                         which != "empty");
        if (which == "stuck")
            rig.adapter->StickCommand(12);
        std::string tape;
        fuzz::RunUsbSession([&] {
            UsbOpenResult opened = rig.adapter->Open();
            opened.transport = std::make_unique<fuzz::TapeRecorder>(std::move(opened.transport), tape);
            return opened;
        });
        Seed("Ds2490Answers", name, tape);
    }

    // Adapter answers: the scripted DS2480B in front of a simulated DS1921,
    // recorded write by write (at 115200 baud and, refusing the change, 9600);
    // and an adapter that answers the calibration and then nothing.
    for (const bool refuse : {false, true}) {
        SimulatedBus wire([] { return std::int64_t{1714550400}; });
        wire.attach(MakeDevice(NewSimState(Ds1921Model::G, 0x2468ACE, 1714550400)));
        test::Ds2480TestPeer peer(wire);
        peer.refuseBaudChange = refuse;
        std::string stream;
        fuzz::RunDs2480Scenario(
            [&](std::span<const std::uint8_t> written, int baud) {
                std::vector<std::uint8_t> answer = peer.feed(written, baud);
                answer.resize(std::min<std::size_t>(answer.size(), 255));
                stream.push_back(static_cast<char>(answer.size()));
                stream.append(answer.begin(), answer.end());
                return answer;
            },
            [&] { peer.onBreak(); }, [](bool, const char*) {});
        Seed("Ds2480Answers", refuse ? "session-9600.bin" : "session-115200.bin", stream);
        if (!refuse)
            Seed("Ds2480Answers", "calibration-only.bin", stream.substr(0, 16));
    }

    fs::remove_all(scratch);
    return 0;
}
