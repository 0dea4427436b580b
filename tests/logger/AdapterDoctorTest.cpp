// The connection check's judgement over sets of facts: every problem has a
// cause and a fix, and a clean set has none.
#include "logger/AdapterDoctor.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace ondrel {
namespace {

UsbAdapterFact Adapter(std::string driver = {}, bool mayOpen = true)
{
    UsbAdapterFact a;
    a.sysName = "1-1.2";
    a.busNumber = 1;
    a.deviceNumber = 4;
    a.kernelDriver = std::move(driver);
    a.nodeExists = true;
    a.mayOpen = mayOpen;
    return a;
}

SerialPortFact Serial(const char* device, int error, bool inGroupNow = false, bool inGroupListed = false)
{
    SerialPortFact p;
    p.number = 41;
    p.device = device;
    p.opens = error == 0;
    p.openError = error;
    p.group = "dialout";
    p.inGroupNow = inGroupNow;
    p.inGroupListed = inGroupListed;
    return p;
}

PortProbe Probe(const char* port, bool presence, std::vector<std::string> roms = {})
{
    PortProbe p;
    p.portText = port;
    p.load = kResultSuccess;
    p.session = kResultSuccess;
    p.presence = presence;
    p.roms = std::move(roms);
    return p;
}

struct DoctorCase {
    const char* name;
    DoctorFacts facts;
    // Problems expected, each by a piece of its fix line (none: all fine).
    std::vector<std::string> fixes;
};

class DiagnoseTable : public ::testing::TestWithParam<DoctorCase> {};

TEST_P(DiagnoseTable, ProblemsCarryTheirCauseAndFix)
{
    const DoctorCase& c = GetParam();
    const std::vector<Finding> findings = Diagnose(c.facts);
    std::vector<const Finding*> problems;
    for (const Finding& f : findings) {
        EXPECT_FALSE(f.subject.empty());
        EXPECT_FALSE(f.detail.empty());
        if (f.problem) {
            problems.push_back(&f);
            EXPECT_FALSE(f.cause.empty()) << f.detail;
            EXPECT_EQ(f.cause.find('\n'), std::string::npos);
            EXPECT_EQ(f.fix.find('\n'), std::string::npos);
        }
    }
    EXPECT_EQ(HasProblem(findings), !c.fixes.empty());
    ASSERT_EQ(problems.size(), c.fixes.size()) << FindingsText(findings);
    for (std::size_t i = 0; i < problems.size(); ++i)
        EXPECT_NE(problems[i]->fix.find(c.fixes[i]), std::string::npos) << problems[i]->fix;
}

DoctorFacts Facts(std::string port, std::vector<UsbAdapterFact> usb, std::vector<SerialPortFact> serial,
                  std::optional<PortProbe> probe, std::string rule = "/usr/lib/udev/rules.d/60-ondrel-ds2490.rules")
{
    DoctorFacts f;
    f.userName = "hana";
    f.configuredPort = std::move(port);
    f.usbAdapters = std::move(usb);
    f.serialPorts = std::move(serial);
    f.probe = std::move(probe);
    f.udevRule = std::move(rule);
    return f;
}

const PortProbe kFound = Probe("usb", true, {"3B00012345678921"});

INSTANTIATE_TEST_SUITE_P(
    Cases, DiagnoseTable,
    ::testing::Values(
        DoctorCase{"all_fine_usb", Facts("usb", {Adapter()}, {Serial("/dev/ttyS0", EIO)}, kFound), {}},
        DoctorCase{"all_fine_serial",
                   Facts("serial:/dev/ttyUSB0", {}, {Serial("/dev/ttyUSB0", 0, true, true)},
                         Probe("serial:/dev/ttyUSB0", true, {"3B00012345678921", "E7000000123456A109"})),
                   {}},
        DoctorCase{"no_adapter",
                   Facts("usb", {}, {},
                         [] {
                             PortProbe p = Probe("usb", false);
                             p.session = kResultNoDevice;
                             return p;
                         }()),
                   {"lsusb", "アダプター"}},
        DoctorCase{"held_by_the_kernel_module", Facts("usb", {Adapter("ds2490")}, {}, kFound), {"blacklist ds2490"}},
        DoctorCase{"no_permission_without_udev_rule",
                   Facts("usb", {Adapter({}, false)}, {}, kFound, ""),
                   {"sudo install -m 644 packaging/udev/60-ondrel-ds2490.rules /etc/udev/rules.d/"}},
        DoctorCase{"no_permission_with_the_rule",
                   Facts("usb", {Adapter({}, false)}, {}, kFound),
                   {"sudo adduser hana plugdev"}},
        DoctorCase{
            "user_not_in_dialout",
            Facts("serial:/dev/ttyUSB0", {}, {Serial("/dev/ttyUSB0", EACCES)}, Probe("serial:/dev/ttyUSB0", false)),
            {"sudo adduser hana dialout", "リーダー"}},
        DoctorCase{"in_dialout_but_not_logged_in_again",
                   Facts("serial:/dev/ttyUSB0", {}, {Serial("/dev/ttyUSB0", EACCES, false, true)}, std::nullopt),
                   {"ログインし直して"}},
        DoctorCase{"configured_serial_port_missing", Facts("serial:/dev/ttyUSB3", {}, {}, std::nullopt), {"環境設定"}},
        DoctorCase{"port_held_elsewhere",
                   Facts("usb", {Adapter()}, {},
                         [] {
                             PortProbe p = Probe("usb", false);
                             p.session = kResultPortBusy;
                             return p;
                         }()),
                   {"終了"}},
        DoctorCase{"window_sees_the_logger",
                   [] {
                       DoctorFacts f = Facts("usb", {Adapter()}, {}, std::nullopt);
                       f.session = SessionView{"usb", true, "3B00012345678921"};
                       return f;
                   }(),
                   {}},
        DoctorCase{"window_sees_no_logger",
                   [] {
                       DoctorFacts f = Facts("usb", {Adapter()}, {}, std::nullopt);
                       f.session = SessionView{"usb", true, ""};
                       return f;
                   }(),
                   {"リーダーに置いて"}},
        DoctorCase{"other_device_only",
                   Facts("usb", {Adapter()}, {}, Probe("usb", true, {"B5000000112233A101"})),
                   {"サーモクロンをリーダーに"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AdapterDoctor, TextAndJsonShowEveryFinding)
{
    const DoctorFacts facts = Facts("usb", {Adapter({}, false)}, {}, kFound, "");
    const auto findings = Diagnose(facts);
    const std::string text = FindingsText(findings);
    EXPECT_NE(text.find("[問題] USBアダプター: 04FA:2490（バス 001、デバイス 004）の /dev/bus/usb/001/004"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\n  原因: "), std::string::npos);
    EXPECT_NE(text.find("\n  対処: sudo install"), std::string::npos);
    EXPECT_NE(text.find("[OK] ポート usb: 応答あり、ROM 3B00012345678921"), std::string::npos) << text;
    const std::string json = FindingsJson(facts, findings);
    EXPECT_NE(json.find("\"problem\": true"), std::string::npos) << json;
    EXPECT_NE(json.find("\"roms\": [\"3B00012345678921\"]"), std::string::npos) << json;
}

} // namespace
} // namespace ondrel
