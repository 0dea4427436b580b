#include "logger/AdapterDoctor.h"

#include "shell/Json.h"

#include <cerrno>
#include <cstdio>

namespace ondrel {

namespace {

constexpr const char* kSerialGroupDefault = "dialout";

std::string ThreeDigits(int n)
{
    char text[8];
    std::snprintf(text, sizeof text, "%03d", n);
    return text;
}

Finding Ok(std::string subject, std::string detail)
{
    return {false, std::move(subject), std::move(detail), {}, {}};
}

Finding Problem(std::string subject, std::string detail, std::string cause, std::string fix)
{
    return {true, std::move(subject), std::move(detail), std::move(cause), std::move(fix)};
}

std::string User(const DoctorFacts& facts)
{
    return facts.userName.empty() ? std::string("$USER") : facts.userName;
}

// How to put the rule in place by hand, from a source tree (the package
// installs it in /usr/lib/udev/rules.d).
std::string UdevInstallFix()
{
    return std::string("sudo install -m 644 packaging/udev/") + kUdevRuleName
           + " /etc/udev/rules.d/ && "
             "sudo udevadm control --reload-rules && "
             "sudo udevadm trigger --subsystem-match=usb --attr-match=idVendor=04fa --action=change";
}

bool IsUsbPort(const std::string& port)
{
    return port == "usb";
}

void DiagnoseUsb(const DoctorFacts& facts, std::vector<Finding>& out)
{
    const std::string subject = "USBアダプター";
    if (facts.usbAdapters.empty()) {
        if (IsUsbPort(facts.configuredPort))
            out.push_back(
                Problem(subject, "04FA:2490 が見つかりません",
                        "USB の 1-Wire アダプター（DS2490）が接続されていないか、認識されていません",
                        "アダプターを USB ポートに差し直し、lsusb に 04fa:2490 が出ることを確かめてください"));
        else
            out.push_back(Ok(subject, "接続されていません（USBポートは使っていません）"));
        return;
    }
    for (const UsbAdapterFact& a : facts.usbAdapters) {
        const std::string where =
            "04FA:2490（バス " + ThreeDigits(a.busNumber) + "、デバイス " + ThreeDigits(a.deviceNumber) + "）";
        if (!a.kernelDriver.empty()) {
            out.push_back(Problem(subject, where + "はカーネルのドライバー " + a.kernelDriver + " が使用中です",
                                  "カーネルの 1-Wire ドライバー（" + a.kernelDriver
                                      + "）がアダプターをつかみ、自分でバスを走査しています",
                                  "echo 'blacklist ds2490' | sudo tee /etc/modprobe.d/ondrel-ds2490.conf && "
                                  "sudo modprobe -r ds2490 の後、アダプターを差し直してください"));
        }
        if (!a.nodeExists) {
            out.push_back(Problem(subject, where + "の " + a.NodePath() + " がありません",
                                  "USB のデバイスファイルが作られていません（udev が動いていない環境です）",
                                  "udev の動くホストで実行するか、コンテナーに /dev/bus/usb を渡してください"));
        } else if (!a.mayOpen) {
            if (facts.udevRule.empty())
                out.push_back(Problem(subject, where + "の " + a.NodePath() + " を開く権限がありません",
                                      std::string("udev ルール ") + kUdevRuleName + " が入っていません",
                                      UdevInstallFix() + "。その後アダプターを差し直してください"));
            else
                out.push_back(Problem(subject, where + "の " + a.NodePath() + " を開く権限がありません",
                                      "udev ルール " + facts.udevRule + " はありますが、" + User(facts)
                                          + " はデスクトップの利用者でも " + kUdevRuleGroup + " グループでもありません",
                                      "sudo adduser " + User(facts) + " " + kUdevRuleGroup
                                          + " の後ログインし直し、アダプターを差し直してください"));
        } else if (a.kernelDriver.empty()) {
            out.push_back(Ok(subject, where + "、" + a.NodePath() + " を開けます"));
        }
    }
}

void DiagnoseSerial(const DoctorFacts& facts, std::vector<Finding>& out)
{
    const std::string subject = "シリアルポート";
    const std::string configured =
        facts.configuredPort.starts_with("serial:") ? facts.configuredPort.substr(7) : std::string();
    bool configuredSeen = configured.empty();
    for (const SerialPortFact& p : facts.serialPorts) {
        const bool isConfigured = p.device == configured;
        configuredSeen = configuredSeen || isConfigured;
        const std::string name = p.device + (isConfigured ? "（選択中）" : "");
        if (p.opens) {
            out.push_back(Ok(subject, name + " を開けます"));
        } else if (p.openError == EACCES || p.openError == EPERM) {
            const std::string group = p.group.empty() ? kSerialGroupDefault : p.group;
            if (p.inGroupListed && !p.inGroupNow)
                out.push_back(
                    Problem(subject, name + " を開く権限がありません",
                            User(facts) + " は " + group + " グループに入っていますが、まだログインし直していません",
                            "一度ログアウトしてログインし直してください"));
            else
                out.push_back(
                    Problem(subject, name + " を開く権限がありません",
                            User(facts) + " は " + p.device + " の所有グループ " + group + " に入っていません",
                            "sudo adduser " + User(facts) + " " + group + " の後、ログインし直してください"));
        } else if (p.openError == EBUSY) {
            out.push_back(Problem(subject, name + " は使用中です", "ほかのプログラムがこのポートを開いています",
                                  "そのプログラム（端末エミュレーター、ModemManager など）を終了してください"));
        } else if (isConfigured) {
            out.push_back(Problem(subject, name + " を開けません（errno " + std::to_string(p.openError) + "）",
                                  "ポートの先に装置がありません",
                                  "アダプターのつながっているポートを環境設定で選んでください"));
        }
        // Other ports that do not open are UARTs the kernel lists without hardware.
    }
    if (!configuredSeen)
        out.push_back(Problem(subject, configured + " がありません",
                              "選択中のシリアルポートがこのコンピューターにありません",
                              "アダプターを接続するか、環境設定で今あるポートを選んでください"));
}

void DiagnoseProbe(const PortProbe& p, std::vector<Finding>& out)
{
    const std::string subject = "ポート " + p.portText;
    if (p.load != kResultSuccess) {
        out.push_back(Problem(subject, "ドライバーを読み込めません（" + std::to_string(p.load) + "）", p.loadMessage,
                              "ポートの指定（usb、serial:DEVICE、sim:FILE）を確かめてください"));
        return;
    }
    if (p.session == kResultPortBusy) {
        out.push_back(Problem(subject, "ポートを開けません（0）", "ほかのプログラムがアダプターを使っています",
                              "Ondrel のほかの起動や 1-Wire を使うプログラムを終了してください"));
        return;
    }
    if (p.session < 1) {
        out.push_back(Problem(subject, "アダプターが応答しません（" + std::to_string(p.session) + "）",
                              p.loadMessage.empty() ? std::string("アダプターに届きません") : p.loadMessage,
                              "上の USB アダプター・シリアルポートの項目を直してください"));
        return;
    }
    if (!p.presence) {
        out.push_back(Problem(subject, "リセットに応答する装置がありません", "リーダーにサーモクロンが入っていません",
                              "サーモクロンをリーダーにしっかり置いてください"));
        return;
    }
    std::string ids;
    bool logger = false;
    for (const std::string& rom : p.roms) {
        ids += (ids.empty() ? "" : " ") + rom;
        logger = logger || rom.ends_with("21");
    }
    if (logger)
        out.push_back(Ok(subject, "応答あり、ROM " + ids));
    else
        out.push_back(Problem(subject, "応答あり、ROM " + (ids.empty() ? std::string("なし") : ids),
                              "1-Wire の装置はありますが、サーモクロン（ファミリー 21）がありません",
                              "サーモクロンをリーダーに置いてください"));
}

void DiagnoseSession(const SessionView& v, std::vector<Finding>& out)
{
    const std::string subject = "ポート " + v.portText;
    if (!v.driverLoaded)
        out.push_back(Problem(subject, "ドライバーを読み込めていません",
                              "このポートのアダプターを使う準備ができませんでした",
                              "環境設定で通信ポートを選び直し、Ondrel を起動し直してください"));
    else if (!v.rom.empty())
        out.push_back(Ok(subject, "サーモクロン ROM " + v.rom + " が応答しています"));
    else
        out.push_back(Problem(subject, "サーモクロンが応答していません",
                              "アダプターに届かないか、リーダーにサーモクロンがありません",
                              "上の問題を直し、サーモクロンをリーダーに置いてください"));
}

} // namespace

std::string UsbAdapterFact::NodePath() const
{
    return "/dev/bus/usb/" + ThreeDigits(busNumber) + "/" + ThreeDigits(deviceNumber);
}

std::vector<Finding> Diagnose(const DoctorFacts& facts)
{
    std::vector<Finding> out;
    DiagnoseUsb(facts, out);
    DiagnoseSerial(facts, out);
    if (facts.probe)
        DiagnoseProbe(*facts.probe, out);
    if (facts.session)
        DiagnoseSession(*facts.session, out);
    return out;
}

bool HasProblem(const std::vector<Finding>& findings)
{
    for (const Finding& f : findings)
        if (f.problem)
            return true;
    return false;
}

std::string FindingsText(const std::vector<Finding>& findings)
{
    std::string text;
    for (const Finding& f : findings) {
        text += (f.problem ? "[問題] " : "[OK] ") + f.subject + ": " + f.detail + "\n";
        if (f.problem) {
            text += "  原因: " + f.cause + "\n";
            text += "  対処: " + f.fix + "\n";
        }
    }
    return text;
}

std::string FindingsJson(const DoctorFacts& facts, const std::vector<Finding>& findings)
{
    JsonWriter w;
    w.BeginObject();
    w.Key("port").String(facts.configuredPort);
    w.Key("problem").Bool(HasProblem(findings));
    if (facts.probe) {
        w.Key("presence").Bool(facts.probe->presence);
        w.Key("roms").BeginArray(true);
        for (const std::string& rom : facts.probe->roms)
            w.String(rom);
        w.EndArray();
    }
    w.Key("findings").BeginArray();
    for (const Finding& f : findings) {
        w.BeginObject(true);
        w.Key("problem").Bool(f.problem);
        w.Key("subject").String(f.subject);
        w.Key("detail").String(f.detail);
        if (f.problem) {
            w.Key("cause").String(f.cause);
            w.Key("fix").String(f.fix);
        }
        w.EndObject();
    }
    w.EndArray();
    w.EndObject();
    return w.Text();
}

} // namespace ondrel
