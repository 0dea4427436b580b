// The JSON emitter: escaping, shortest round-trip numbers, nesting.
#include "shell/Json.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <limits>

using namespace ondrel;

TEST(Json, QuoteEscapesAndRepairs)
{
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"plain", "\"plain\""},
        {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {"\r\n\t\x01\x7f", "\"\\r\\n\\t\\u0001\\u007f\""},
        {"温度℃", "\"温度℃\""},
        {"x\x82y", "\"x\xEF\xBF\xBDy\""},                             // stray CP932 byte
        {"\xE6\xB8", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},                 // cut-off sequence
        {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""}, // surrogate
        {std::string("a\0b", 3), "\"a\\u0000b\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(JsonQuote(c.in), c.out) << c.in;
}

TEST(Json, NumbersRoundTrip)
{
    EXPECT_EQ(JsonNumber(45000), "45000");
    EXPECT_EQ(JsonNumber(-0.375), "-0.375");
    EXPECT_EQ(JsonNumber(0.1 + 0.2), "0.30000000000000004");
    EXPECT_EQ(JsonNumber(std::nan("")), "null");
    EXPECT_EQ(JsonNumber(std::numeric_limits<double>::infinity()), "null");
    for (double v : {45413.506945444446, 1e-300, 2.5e+300, -12345.678901234567}) {
        const std::string text = JsonNumber(v);
        EXPECT_EQ(std::stod(text), v) << text;
    }
}

TEST(Json, WriterNestsAndParses)
{
    JsonWriter w;
    w.BeginObject()
        .Key("head")
        .BeginObject(true)
        .Key("v")
        .String("01.9")
        .Key("n")
        .Integer(-1)
        .EndObject()
        .Key("empty")
        .BeginArray()
        .EndArray()
        .Key("list")
        .BeginArray();
    for (int i = 0; i < 3; ++i)
        w.BeginObject(true).Key("t").Number(i + 0.5).Key("ok").Bool(i == 1).EndObject();
    w.EndArray().Key("none").Null().EndObject();

    EXPECT_NE(w.Text().find("\"head\": {\"v\": \"01.9\", \"n\": -1}"), std::string::npos) << w.Text();
    QJsonParseError error;
    const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(w.Text()), &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << w.Text();
    EXPECT_EQ(o["head"].toObject()["n"].toInt(), -1);
    EXPECT_TRUE(o["empty"].toArray().isEmpty());
    ASSERT_EQ(o["list"].toArray().size(), 3);
    EXPECT_EQ(o["list"].toArray()[2].toObject()["t"].toDouble(), 2.5);
    EXPECT_TRUE(o["list"].toArray()[1].toObject()["ok"].toBool());
    EXPECT_TRUE(o["none"].isNull());
}
