// The main window's print command: the active data window's tab decides the
// layout and the range offered; preview, then print or close; the progress
// panel stays up at least a second.
#include "export/MyPrinters.h"
#include "export/ui/PrintDialog.h"
#include "export/ui/PrintPreview.h"
#include "histories/MeasurementFile.h"
#include "shell/ui/MainForm.h"
#include "support/FixedPrinters.h"
#include "support/MeasurementFixtures.h"
#include "support/ScriptedMessageService.h"
#include "support/ShellServicesFixture.h"
#include "view/ui/DataForm.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

using namespace ondrel;
using namespace ondrel::ui;
using ondrel::test::FixedPrinters;
using ondrel::test::ScriptedMessageService;

namespace {

class PrintCommandTest : public ondrel::test::ShellServicesFixture {
protected:
    void SetUp() override
    {
        CreateServices();
        if (HasFatalFailure())
            return;
        auto source = std::make_unique<FixedPrinters>();
        source->list = {ondrel::test::Queue("Office")};
        queue = source.get();
        printer = std::make_unique<TMyPrinter>(std::move(source));

        TMainForm::Services s;
        s.paths = &*paths;
        s.settings = settings.get();
        s.log = log.get();
        s.messages = &messages;
        s.printer = printer.get();
        s.execModal = [this](QDialog& d) { return answer(d); };
        form = std::make_unique<TMainForm>(s);
        form->show();

        const std::string file = home.path().toStdString() + "/d.thm";
        ASSERT_TRUE(WriteMeasurementFile(file, *test::SampleRecord(200)).ok);
        form->DataFileOpen(file);
        ASSERT_EQ(form->DataFormCount(), 1);
        form->SetActiveGrafPage(1);
    }
    void TearDown() override
    {
        form.reset();
        EXPECT_EQ(messages.Unscripted(), 0);
    }

    ScriptedMessageService messages;
    FixedPrinters* queue = nullptr;
    std::unique_ptr<TMyPrinter> printer;
    std::unique_ptr<TMainForm> form;
    std::function<int(QDialog&)> answer;
};

TEST_F(PrintCommandTest, DetailTabPreviewsThreePagesThenPrintsOnRequest)
{
    form->DataFormAt(1)->pcData->setCurrentIndex(kDetailPage);
    int previews = 0;
    answer = [&](QDialog& d) -> int {
        if (auto* pd = qobject_cast<TFormPD*>(&d)) {
            EXPECT_TRUE(pd->rbDtNo->isEnabled()); // the detail tab offers records and period
            EXPECT_TRUE(pd->rbKikan->isEnabled());
            return kPrintDialogPreview;
        }
        auto* preview = qobject_cast<TfrmPreview*>(&d);
        EXPECT_NE(preview, nullptr);
        if (!preview)
            return 0;
        ++previews;
        EXPECT_EQ(preview->PageCount(), 3); // A4: 60 + 100 + 40 rows
        EXPECT_FALSE(preview->btnPrev->isEnabled());
        EXPECT_TRUE(preview->btnNext->isEnabled());
        return previews == 1 ? kPreviewClose : kPreviewPrint;
    };
    form->actPrintExecute();
    EXPECT_EQ(previews, 1);
    EXPECT_EQ(queue->submitted, 0); // 閉じる prints nothing

    QElapsedTimer clock;
    clock.start();
    form->actPrintExecute();
    EXPECT_EQ(previews, 2);
    EXPECT_EQ(queue->submitted, 1);
    EXPECT_EQ(queue->lastQueue, "Office");
    EXPECT_GE(clock.elapsed(), 2000); // two passes, each panel up at least a second
    EXPECT_FALSE(form->ProgressBarVisible());
}

TEST_F(PrintCommandTest, GraphTabOffersOnlyEverythingAndPrintsAtOnce)
{
    form->DataFormAt(1)->pcData->setCurrentIndex(kGraphPage);
    answer = [&](QDialog& d) -> int {
        auto* pd = qobject_cast<TFormPD*>(&d);
        EXPECT_NE(pd, nullptr);
        if (!pd)
            return 0;
        EXPECT_EQ(pd->windowTitle(), "温度計測データ［概要とグラフ］の印刷");
        EXPECT_FALSE(pd->rbKikan->isEnabled());
        EXPECT_FALSE(pd->rbDtNo->isEnabled());
        return kPrintDialogPrint;
    };
    form->actPrintExecute();
    EXPECT_EQ(queue->submitted, 1);
}

TEST_F(PrintCommandTest, CancelledDialogPrintsNothing)
{
    answer = [](QDialog&) { return 2; };
    form->actPrintExecute();
    EXPECT_EQ(queue->submitted, 0);
    EXPECT_FALSE(form->ProgressBarVisible());
}

} // namespace
