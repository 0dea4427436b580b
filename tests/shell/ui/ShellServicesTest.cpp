// The hand-over record and the Qt message service's text conversions.
#include "shell/ui/QtMessageService.h"
#include "shell/ui/SingleInstance.h"

#include <QtEndian>
#include <gtest/gtest.h>

namespace ondrel::ui {
namespace {

TEST(HandOverRecord, RoundTripAndPartialInput)
{
    const std::string path = "/home/user/データ/a b.thm";
    const QByteArray record = EncodeHandOver(1, path);
    EXPECT_EQ(record.size(), 8 + static_cast<qsizetype>(path.size()) + 1);
    EXPECT_EQ(qFromLittleEndian<quint32>(record.constData() + 4), path.size() + 1);

    // Arriving in pieces: nothing until the record is complete.
    QByteArray buffer;
    bool bad = false;
    for (qsizetype i = 0; i < record.size() - 1; ++i) {
        buffer.append(record[i]);
        EXPECT_FALSE(DecodeHandOver(buffer, bad));
        EXPECT_FALSE(bad);
    }
    buffer.append(record.back());
    buffer.append(EncodeHandOver(7, "x")); // a second record behind it
    const auto first = DecodeHandOver(buffer, bad);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->first, 1u);
    EXPECT_EQ(first->second, path);
    const auto second = DecodeHandOver(buffer, bad);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->first, 7u);
    EXPECT_TRUE(buffer.isEmpty());
}

TEST(HandOverRecord, RejectsRecordsThatCannotBeValid)
{
    struct Case {
        const char* what;
        QByteArray bytes;
    };
    QByteArray huge(8, '\0');
    qToLittleEndian<quint32>(1, huge.data());
    qToLittleEndian<quint32>(0x7fffffff, huge.data() + 4);
    QByteArray empty(8, '\0');
    qToLittleEndian<quint32>(1, empty.data());
    QByteArray noNul = EncodeHandOver(1, "abc");
    noNul[noNul.size() - 1] = 'x';
    for (const Case& c : {Case{"oversized", huge}, Case{"zero length", empty}, Case{"no NUL", noNul}}) {
        QByteArray buffer = c.bytes;
        bool bad = false;
        EXPECT_FALSE(DecodeHandOver(buffer, bad)) << c.what;
        EXPECT_TRUE(bad) << c.what;
    }
}

TEST(SingleInstanceName, DependsOnTheDataFolder)
{
    EXPECT_EQ(SingleInstanceServerName("/a/Zantri/Ondrel"), SingleInstanceServerName("/a/Zantri/Ondrel"));
    EXPECT_NE(SingleInstanceServerName("/a/Zantri/Ondrel"), SingleInstanceServerName("/b/Zantri/Ondrel"));
    EXPECT_TRUE(SingleInstanceServerName("/a").startsWith("Ondrel-"));
}

TEST(QtMessageService, FiltersAndLineBreaks)
{
    EXPECT_EQ(QtMessageService::QtFilter("サーモクロン計測データ(*.thm)|*.thm"), "サーモクロン計測データ(*.thm)");
    EXPECT_EQ(QtMessageService::QtFilter("CSV|*.csv|All|*.*"), "CSV (*.csv);;All (*.*)");
    EXPECT_EQ(QtMessageService::DisplayText("a\r\nb\rc\nd"), "a\nb\nc\nd");
}

} // namespace
} // namespace ondrel::ui
