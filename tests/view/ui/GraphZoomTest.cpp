// The graph page of a data window offscreen: the picture, the pointer
// readout, the zoom drag with its band, the scale stack driven by
// WM_RIREKI_SCALE, the enabling of the back actions and the axis dialog.
#include "view/ui/DataForm.h"

#include "shell/DateTime.h"
#include "shell/Settings.h"
#include "support/MeasurementFixtures.h"
#include "support/ScriptedMessageService.h"
#include "view/ui/DataFormHost.h"
#include "view/ui/FormatAxisForm.h"

#include <QApplication>
#include <QComboBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

using namespace ondrel;
using namespace ondrel::ui;
using test::ScriptedMessageService;

namespace {

// Records the back-action flag of every enabling call and the last status text; the status starts
// as "(none)" so it is not mistaken for the empty text the readout sets.
class ZoomHost : public DataFormHost {
public:
    ScriptedMessageService messages;
    Settings settings{"/nonexistent/Ondrel.ini"};
    std::vector<bool> editBackOrg;
    std::string status = "(none)";

    MessageService& Messages() override { return messages; }
    Log* DiagnosticLog() override { return nullptr; }
    const Settings& CurrentSettings() const override { return settings; }
    void DataFormEditGrafEnable(int, bool backOrg, const bool*) override { editBackOrg.push_back(backOrg); }
    void DataFormSaveRequested(TfrmData*) override {}
    void DataFormDestroyed(int) override {}
    void DataFormStatusText(const char* text) override { status = text; }
};

class GraphZoomTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Thirty samples cycle through 20.0, 20.5 … 24.5, ten minutes apart from 10:00 to 14:50;
        // the model string chooses the lists of the axis dialog.
        const auto r = test::SeriesRecord(30, [](int i) { return 20.0 + (i % 10) * 0.5; },
                                          {.measId = "zoom", .kataBan = "DS1921H-F5"});
        form = std::make_unique<TfrmData>(host, 4, *r);
        form->resize(705, 450);
        form->show();
        // The graph page is made current and events are processed so the graph is drawn before any
        // test reads it.
        form->pcData->setCurrentIndex(kGraphPage);
        QApplication::processEvents();
    }

    const TRirekiGraph& Graph() const { return *form->RirekiGraph(); }

    void Mouse(QEvent::Type type, Qt::MouseButton button, QPoint p)
    {
        // A release reports no button held; moves are sent with no button at all, so the drag must
        // be tracked by the form itself.
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        QMouseEvent e(type, QPointF(p), form->Image->mapToGlobal(QPointF(p)), button, held, Qt::NoModifier);
        QApplication::sendEvent(form->Image, &e);
    }

    // A left drag from a to b, released there; the zoom step runs queued.
    void Drag(QPoint a, QPoint b)
    {
        Mouse(QEvent::MouseButtonPress, Qt::LeftButton, a);
        Mouse(QEvent::MouseMove, Qt::NoButton, b);
        Mouse(QEvent::MouseButtonRelease, Qt::LeftButton, b);
        // Processing events runs the queued zoom step before the caller checks the stack.
        QApplication::processEvents();
    }

    // Gives a point at fractions of the frame's width and height from its top-left corner,
    // truncated to whole pixels.
    QPoint Inside(double fx, double fy) const
    {
        const TRirekiGraph& g = Graph();
        return {g.GraphLeft() + static_cast<int>(g.GraphWidth() * fx),
                g.GraphTop() + static_cast<int>(g.GraphHeight() * fy)};
    }

    ZoomHost host;
    std::unique_ptr<TfrmData> form;
};

} // namespace

TEST_F(GraphZoomTest, PictureFillsTheGraphPageAndFollowsItsSize)
{
    ASSERT_TRUE(form->Image->isVisible());
    // The picture starts 2 pixels in and fills the page; the frame is the page width less 95 and
    // the page height less 55.
    EXPECT_EQ(form->Image->geometry(), QRect(QPoint(2, 0), form->TabSheet3->size()));
    EXPECT_EQ(Graph().GraphWidth(), form->TabSheet3->width() - 95);
    EXPECT_EQ(form->GraphBottom() - form->GraphTop(), form->TabSheet3->height() - 55);
    form->resize(900, 600);
    QApplication::processEvents();
    EXPECT_EQ(form->Image->size(), form->TabSheet3->size());
    EXPECT_EQ(Graph().GraphWidth(), form->TabSheet3->width() - 95);
}

TEST_F(GraphZoomTest, ZoomBackAndFullScaleThroughTheWindow)
{
    const DataViewModel& view = form->View();
    ASSERT_EQ(view.RirekiScaleC(), 1);
    EXPECT_FALSE(host.editBackOrg.back());

    // a lies above and left of b; since y grows downward, the axis maximum is read at a and the
    // minimum at b, and both times are rounded to the minute as the zoom does.
    const QPoint a = Inside(0.25, 0.2), b = Inside(0.5, 0.6);
    const TRirekiGraph& g = Graph();
    const double min = g.Y2Data(b.y()), max = g.Y2Data(a.y());
    const TDateTime kaisi = RoundToMinute(g.X2DateTime(a.x())), owari = RoundToMinute(g.X2DateTime(b.x()));
    Drag(a, b);
    ASSERT_EQ(view.RirekiScaleC(), 2);
    EXPECT_DOUBLE_EQ(view.CurrentScale().min, min);
    EXPECT_DOUBLE_EQ(view.CurrentScale().max, max);
    EXPECT_DOUBLE_EQ(view.CurrentScale().Kaisi, kaisi);
    EXPECT_DOUBLE_EQ(view.CurrentScale().Owari, owari);
    EXPECT_TRUE(host.editBackOrg.back()) << "back actions on with two entries";
    EXPECT_DOUBLE_EQ(Graph().StartDate(), kaisi) << "the zoomed span is drawn";

    Drag(Inside(0.1, 0.1), Inside(0.9, 0.9));
    // A right-to-left drag still stores Kaisi before Owari.
    Drag(Inside(0.9, 0.1), Inside(0.1, 0.9)); // dragged right to left
    ASSERT_EQ(view.RirekiScaleC(), 4);
    EXPECT_LT(view.CurrentScale().Kaisi, view.CurrentScale().Owari);

    form->WMRirekiScale(1); // actEditBack
    EXPECT_EQ(view.RirekiScaleC(), 3);
    EXPECT_TRUE(host.editBackOrg.back());
    form->WMRirekiScale(0); // actEditOrg
    EXPECT_EQ(view.RirekiScaleC(), 1);
    EXPECT_FALSE(host.editBackOrg.back()) << "nothing to go back to";
    EXPECT_DOUBLE_EQ(Graph().StartDate(), view.FullScale().Kaisi);

    // Back actions stay off while the graph page is hidden.
    Drag(a, b);
    form->pcData->setCurrentIndex(kSummaryPage);
    // While the summary page is shown, the back flag stays false after this scale message too.
    form->WMRirekiScale(2);
    EXPECT_FALSE(host.editBackOrg.back());
}

TEST_F(GraphZoomTest, StackHoldsTwentyEntries)
{
    // Twenty-five drags leave the stack at 20 entries: the full scale and 19 zoom steps.
    for (int i = 0; i < 25; ++i)
        Drag(Inside(0.2, 0.2), Inside(0.8, 0.8));
    EXPECT_EQ(form->View().RirekiScaleC(), 20);
    Mouse(QEvent::MouseButtonPress, Qt::LeftButton, Inside(0.3, 0.3));
    EXPECT_FALSE(form->Dragging()) << "no drag starts on a full stack";
    form->WMRirekiScale(1);
    EXPECT_EQ(form->View().RirekiScaleC(), 19);
}

TEST_F(GraphZoomTest, NarrowRectangleGivesOneMinute)
{
    const TRirekiGraph& g = Graph();
    int x = g.GraphLeft() + 10;
    // Searches for two neighbouring columns that round to the same minute, so the drag spans no
    // time at all.
    while (RoundToMinute(g.X2DateTime(x)) != RoundToMinute(g.X2DateTime(x + 1)))
        ++x;
    // Both points share a row, so the zoom has no vertical extent.
    Drag({x, g.GraphTop() + 10}, {x + 1, g.GraphTop() + 10});
    const TRirekiScale& e = form->View().CurrentScale();
    ASSERT_EQ(form->View().RirekiScaleC(), 2);
    EXPECT_NEAR((e.Owari - e.Kaisi) * kMinutesPerDay, 1.0, 1e-6);
    EXPECT_DOUBLE_EQ(e.Kaisi, RoundToMinute(g.X2DateTime(x))) << "the end moved one minute later";
    EXPECT_EQ(e.min, e.max) << "no vertical extent";
}

TEST_F(GraphZoomTest, BandInvertsOnlyThePixelsUnderItAndIsPutBack)
{
    // A copy is taken because MyImage returns the live image, which the band will change.
    const QImage before = form->RirekiGraph()->MyImage().copy();
    const QPoint a = Inside(0.2, 0.2), b = Inside(0.4, 0.5);
    Mouse(QEvent::MouseButtonPress, Qt::LeftButton, a);
    Mouse(QEvent::MouseMove, Qt::NoButton, b);
    const QImage& shown = form->RirekiGraph()->MyImage();
    const QPoint mid = (a + b) / 2;
    // The alpha byte is masked off; under the band each of the colour channels is the bitwise
    // complement of the original.
    EXPECT_EQ(shown.pixel(mid) & 0xFFFFFF, ~before.pixel(mid) & 0xFFFFFF) << "inverted under the band";
    EXPECT_EQ(shown.pixel(b + QPoint(5, 5)), before.pixel(b + QPoint(5, 5))) << "untouched beside it";

    // Within 50 ms the band does not follow.
    Mouse(QEvent::MouseMove, Qt::NoButton, Inside(0.6, 0.7));
    // A move within 50 ms of the last accepted one leaves the band where it was; after 60 ms the
    // same move is followed.
    EXPECT_EQ(form->ZoomBand(), QRect(a, b));
    QThread::msleep(60);
    Mouse(QEvent::MouseMove, Qt::NoButton, Inside(0.6, 0.7));
    EXPECT_EQ(form->ZoomBand(), QRect(a, Inside(0.6, 0.7)));

    // Released at the start column: no zoom, and the band is put back.
    Mouse(QEvent::MouseButtonRelease, Qt::LeftButton, {a.x(), b.y()});
    QApplication::processEvents();
    EXPECT_EQ(form->View().RirekiScaleC(), 1);
    EXPECT_FALSE(form->Dragging());
    EXPECT_EQ(form->RirekiGraph()->MyImage(), before);

    // Another button cancels a drag under way.
    Mouse(QEvent::MouseButtonPress, Qt::LeftButton, a);
    // The pause lets the move be accepted, so there is a band to remove when the right button
    // cancels.
    QThread::msleep(60);
    Mouse(QEvent::MouseMove, Qt::NoButton, b);
    Mouse(QEvent::MouseButtonPress, Qt::RightButton, b);
    EXPECT_FALSE(form->Dragging());
    EXPECT_EQ(form->RirekiGraph()->MyImage(), before);
}

TEST_F(GraphZoomTest, PointerReadoutShowsTheNearestSample)
{
    const TRirekiGraph& g = Graph();
    // Worked: the last sample is i = 29, 20.0 + 9 × 0.5 = 24.5 at 14:50; at 11:00, i = 6 gives
    // 23.0.
    Mouse(QEvent::MouseMove, Qt::NoButton, {g.GraphLeft() - 20, g.GraphTop() + 50});
    EXPECT_EQ(host.status, "記録日時: 2009/08/08 10:00  温度: 20.0℃") << "left of the frame: the first sample";
    Mouse(QEvent::MouseMove, Qt::NoButton, {g.GraphLeft() + g.GraphWidth() + 10, g.GraphTop() + 50});
    EXPECT_EQ(host.status, "記録日時: 2009/08/08 14:50  温度: 24.5℃");
    const int x = static_cast<int>(g.NitiziToXCoord(*TryEncodeDateTime(2009, 8, 8, 11, 0, 0, 0)));
    Mouse(QEvent::MouseMove, Qt::NoButton, {x, g.GraphTop() + 50});
    EXPECT_EQ(host.status, "記録日時: 2009/08/08 11:00  温度: 23.0℃");
    Mouse(QEvent::MouseMove, Qt::NoButton, {x, g.GraphTop() - 5});
    // Above the frame the readout is cleared to an empty status.
    EXPECT_EQ(host.status, "") << "above the frame";
}

TEST_F(GraphZoomTest, AxisDialogFixesAndFreesTheAxis)
{
    form->WMRirekiScale(2);
    Drag(Inside(0.2, 0.2), Inside(0.8, 0.8));
    ASSERT_EQ(form->View().RirekiScaleC(), 2);

    QStringList items;
    bool refusedEqual = false;
    // The callback drives the dialog and returns its result to actEditFormatAxisExecute.
    actEditFormatAxisExecute(nullptr, *form, 0, [&](TFormatAxis& d) {
        d.show();
        for (int i = 0; i < d.cbxHigh->count(); ++i)
            items << d.cbxHigh->itemText(i).trimmed();
        EXPECT_TRUE(d.rbnAuto->isChecked());
        d.rbnAxisScale->setChecked(true);
        // Combo entries are written with a leading space to match the padded items listed.
        d.cbxHigh->setCurrentText(" 30");
        d.cbxLow->setCurrentText(" 30");
        d.btnOk->click();
        // With maximum equal to minimum, the first OK leaves the dialog open, and a lower minimum
        // is then accepted.
        refusedEqual = d.isVisible();
        d.cbxLow->setCurrentText(" 25");
        d.btnOk->click();
        return d.result();
    });
    EXPECT_EQ(items.front(), "55"); // DS1921H-F5 in °C: 55 … 15
    EXPECT_EQ(items.back(), "15");
    EXPECT_TRUE(refusedEqual) << "maximum = minimum keeps the dialog open";
    // Fixing the axis drops every zoom step and sets the full scale to 25..30.
    EXPECT_TRUE(form->View().ScaleChanged());
    EXPECT_EQ(form->View().RirekiScaleC(), 1) << "zoom steps dropped";
    EXPECT_EQ(form->View().FullScale().max, 30);
    EXPECT_EQ(form->View().FullScale().min, 25);

    // Reopened: the fixed pair is preselected; "自動" frees the axis again.
    actEditFormatAxisExecute(nullptr, *form, 0, [&](TFormatAxis& d) {
        d.show();
        EXPECT_TRUE(d.rbnAxisScale->isChecked());
        EXPECT_EQ(d.cbxHigh->currentText(), " 30");
        EXPECT_EQ(d.cbxLow->currentText(), " 25");
        // Freed again, the axis maximum comes from the data: the highest sample 24.5 is rounded up
        // in steps of 5.
        d.rbnAuto->setChecked(true);
        d.btnOk->click();
        return d.result();
    });
    EXPECT_FALSE(form->View().ScaleChanged());
    EXPECT_EQ(form->View().FullScale().max, 25); // Up(24.5, 5)
}

TEST(FormatAxisRange, ListsFollowTheModelAndUnit)
{
    // Each pair is the high end then the low end; a model string not recognized falls back to 85
    // and -40.
    EXPECT_EQ(ModelTempRange("DS1921Z-F5"), std::make_pair(26, -5));
    EXPECT_EQ(ModelTempRange("unknown"), std::make_pair(85, -40));
}
