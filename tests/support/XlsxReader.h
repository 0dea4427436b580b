#pragma once
// Workbooks read back by a real reader: openpyxl (Debian python3-openpyxl,
// installed by the project's scripts) run through support/xlsx_dump.py,
// which prints what it read as JSON.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>

#include <string>

namespace ondrel::test {

struct XlsxRead {
    bool ok = false;
    QString error;
    QJsonObject book;

    QJsonObject Sheet(int i) const { return book["sheets"].toArray().at(i).toObject(); }
    QJsonObject Cell(int sheet, const char* address) const
    {
        return Sheet(sheet)["cells"].toObject()[QString::fromLatin1(address)].toObject();
    }
    QJsonObject Chart(int sheet) const { return Sheet(sheet)["charts"].toArray().at(0).toObject(); }
    QJsonObject Series(int sheet, int i) const { return Chart(sheet)["series"].toArray().at(i).toObject(); }
    QStringList SheetNames() const
    {
        QStringList names;
        for (const auto& s : book["sheets"].toArray())
            names << s.toObject()["name"].toString();
        return names;
    }
};

inline XlsxRead ReadXlsx(const std::string& path)
{
    XlsxRead r;
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral(ONDREL_SUPPORT_DIR "/xlsx_dump.py"), QString::fromStdString(path)});
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        r.error = QString::fromUtf8(p.readAllStandardError());
        return r;
    }
    QJsonParseError e{};
    const QJsonDocument doc = QJsonDocument::fromJson(p.readAllStandardOutput(), &e);
    r.ok = doc.isObject();
    r.error = e.errorString();
    r.book = doc.object();
    return r;
}

} // namespace ondrel::test
