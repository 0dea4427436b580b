// "計測設定(&M)" and "設定内容確認(&C)" in the main window on the simulated
// logger: the question and the password before a running mission is
// replaced, one window at a time, check mode, and the unit of the settings.
#include "support/MonitorRig.h"
#include "support/ScriptedMessageService.h"
#include "support/ShellServicesFixture.h"

#include "histories/DownloadHistoryStore.h"
#include "histories/HistoryStore.h"
#include "logger/OndrelTmexMonitor.h"
#include "logger/ui/MeasureForm.h"
#include "shell/Cp932.h"
#include "shell/ui/HistoryWindows.h"
#include "shell/ui/MainForm.h"
#include "shell/ui/MeasureBinding.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QComboBox>
#include <QMdiArea>

#include <memory>
#include <optional>

using namespace ondrel;
using namespace ondrel::ui;

namespace {

class MeasureBindingTest : public test::ShellServicesFixture {
protected:
    void SetUp() override { CreateServices(); }
    void TearDown() override
    {
        binding.reset();
        windows.reset();
        form.reset();
        if (rig)
            rig->m().FormClose();
        EXPECT_TRUE(messages.AllAnswersUsed());
    }

    void Make(const char* runningPassWord = nullptr, bool stopAfterwards = false,
              const std::vector<SimLoggerFile>& bus = {})
    {
        rig = bus.empty() ? std::make_unique<test::MonitorRig>() : std::make_unique<test::MonitorRig>(bus);
        ASSERT_EQ(rig->m().GetThermochronInformation(true), kResultSuccess);
        if (runningPassWord) {
            TSokuteiJouken s{};
            StoreString(s.MeasID, "Room");
            StoreString(s.PassWord, runningPassWord);
            s.StartTime = rig->now();
            s.Interval = 10;
            ASSERT_EQ(rig->m().StartMission(s), kResultSuccess);
            if (stopAfterwards)
                ASSERT_EQ(rig->m().StopMission(), kResultSuccess);
            ASSERT_EQ(rig->m().GetThermochronInformation(true), kResultSuccess);
        }
        settingsHistory = std::make_unique<TDMHistory>(*paths, log.get());
        downloadHistory = std::make_unique<TDMDownloadHistory>(*paths, log.get());
        TMainForm::Services s;
        s.paths = &*paths;
        s.settings = settings.get();
        s.log = log.get();
        s.messages = &messages;
        s.session = &rig->m();
        form = std::make_unique<TMainForm>(s);
        windows = std::make_unique<HistoryWindows>(*form, *settingsHistory, *downloadHistory);
        binding = std::make_unique<MeasureBinding>(*form, rig->m(), *settingsHistory, *windows);
        binding->SetPassWordPrompt([this](const std::string&, const std::string& expected) {
            ++prompts;
            if (swapDuringPrompt) {
                // Another logger in its place, seen by the monitor.
                SimulatedBus& bus = rig->driver->bus();
                bus.detach(bus.devices().front().get());
                bus.attach(MakeDevice(NewSimState(Ds1921Model::G, 0x987654321, rig->ms->load() / 1000)));
                rig->tick();
            }
            return typed && *typed == expected;
        });
    }
    std::vector<std::string> Texts() const
    {
        std::vector<std::string> t;
        for (const auto& b : messages.Boxes())
            t.push_back(b.text);
        return t;
    }

    test::ScriptedMessageService messages;
    std::unique_ptr<test::MonitorRig> rig;
    std::unique_ptr<TDMHistory> settingsHistory;
    std::unique_ptr<TDMDownloadHistory> downloadHistory;
    std::unique_ptr<TMainForm> form;
    std::unique_ptr<HistoryWindows> windows;
    std::unique_ptr<MeasureBinding> binding;
    int prompts = 0;
    std::optional<std::string> typed;
    bool swapDuringPrompt = false;
};

TEST_F(MeasureBindingTest, QuestionAndPasswordBeforeARunningMissionIsReplaced)
{
    struct Case {
        const char* what;
        const char* passWord; // of the mission; null: no mission
        bool stopped;
        std::optional<int> question; // the answer, when the question is asked
        std::optional<std::string> typed;
        bool swap;
        int prompts;
        bool opens;
    };
    const Case cases[] = {
        {"a fresh logger", nullptr, false, std::nullopt, std::nullopt, false, 0, true},
        {"a stopped mission with a password", "pw", true, std::nullopt, std::nullopt, false, 0, true},
        {"running, cancelled", "", false, mb::IDCANCEL, std::nullopt, false, 0, false},
        {"running without a password", "", false, mb::IDOK, std::nullopt, false, 0, true},
        {"password prompt cancelled", "pw", false, mb::IDOK, std::nullopt, false, 1, false},
        {"logger swapped during the prompt", "pw", false, mb::IDOK, "pw", true, 1, false},
        {"right password", "pw", false, mb::IDOK, "pw", false, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Make(c.passWord, c.stopped);
        prompts = 0;
        typed = c.typed;
        swapDuringPrompt = c.swap;
        if (c.question)
            messages.AnswerBox(*c.question);
        binding->ActMeasureSetteiExecute();
        if (c.question) {
            ASSERT_EQ(Texts().size(), 1u);
            EXPECT_EQ(Texts()[0], "測定中です。設定を行ないますか？\r設定すると測定中のデータは失われます。");
            EXPECT_EQ(messages.Boxes()[0].flags, mb::OKCANCEL | mb::ICONWARNING);
        } else {
            EXPECT_TRUE(Texts().empty());
        }
        EXPECT_EQ(prompts, c.prompts);
        ASSERT_EQ(binding->Form() != nullptr, c.opens);
        if (c.opens) {
            EXPECT_FALSE(binding->Form()->FCheckMode);
            EXPECT_EQ(form->MdiArea()->subWindowList().size(), 1);
            // One window at a time.
            binding->ActMeasureSetteiExecute();
            EXPECT_EQ(form->MdiArea()->subWindowList().size(), 1);
        }
        messages.Clear();
        binding.reset();
        windows.reset();
        form.reset();
        rig->m().FormClose();
        rig.reset();
    }
}

TEST_F(MeasureBindingTest, CheckModeOpensWithoutPasswordAndNotOnAStoppedLogger)
{
    Make("pw");
    binding->ActMeasureCheckExecute();
    EXPECT_EQ(prompts, 0);
    ASSERT_NE(binding->Form(), nullptr);
    EXPECT_TRUE(binding->Form()->FCheckMode);
    EXPECT_EQ(ReadString(rig->m().SokuteiJouken().MeasID), binding->Form()->edtName->text().toStdString());
    form->MdiArea()->closeAllSubWindows();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(binding->Form(), nullptr);

    TearDown();
    messages.Clear();
    Make();
    binding->ActMeasureCheckExecute();
    EXPECT_EQ(Texts(), std::vector<std::string>{kNotProgrammedText});
    EXPECT_EQ(binding->Form(), nullptr);
    EXPECT_TRUE(form->MdiArea()->subWindowList().isEmpty());
}

TEST_F(MeasureBindingTest, TheUnitComesFromTheSettings)
{
    settings->SetValue(kTempUnit, 1);
    settings->IniAccess(true);
    Make();
    binding->ActMeasureSetteiExecute();
    ASSERT_NE(binding->Form(), nullptr);
    EXPECT_EQ(binding->Form()->cbJogen->itemText(0), "189.5");
    EXPECT_EQ(binding->Form()->PanelOndoTani->text(), QString::fromUtf8("0.9ﾟF"));
}

TEST_F(MeasureBindingTest, TheBusBoxStartsEveryLoggerOfTheBusUnderNamesOfTheirOwn)
{
    std::vector<SimLoggerFile> bus;
    for (const std::uint64_t serial : {0x111111ull, 0x222222ull, 0x333333ull})
        bus.push_back({{}, NewSimState(Ds1921Model::G, serial, test::kT0)});
    Make(nullptr, false, bus);
    form->ActMeasureSettei->trigger();
    TFormMeasure* f = binding->Form();
    ASSERT_NE(f, nullptr);
    ASSERT_FALSE(f->chkAllOnBus->isHidden()) << "three loggers answer";
    f->edtName->setText("Shelf");
    f->SetPickers(binding->Present() + 3 * kOneMinute); // the window's clock is the PC's
    f->chkAllOnBus->setChecked(true);
    f->btnOKClick();

    const std::vector<std::string> names = settingsHistory->MeasIDNames();
    EXPECT_EQ(names, (std::vector<std::string>{"Shelf", "Shelf(2)", "Shelf(3)"}));
    ASSERT_FALSE(messages.Boxes().empty());
    const std::string report = messages.Boxes().back().text;
    EXPECT_NE(report.find("3 / 3"), std::string::npos) << report;
    for (const auto& device : rig->driver->bus().devices()) {
        std::string rom;
        for (std::size_t k = 8; k-- > 0;) {
            char hex[3];
            std::snprintf(hex, sizeof hex, "%02X", device->rom()[k]);
            rom += hex;
        }
        EXPECT_NE(report.find(rom), std::string::npos) << rom << " missing from " << report;
    }
}

} // namespace
