#pragma once
// ondrel-cli of this build run as a real process: its exit code, what it
// wrote and, when standard output is JSON, the parsed document.
#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include "support/TestPrograms.h"

#include <optional>
#include <string>

namespace ondrel::test {

struct CliRun {
    int exitCode = -1; // stays -1 when the program crashed or ran past the timeout
    QByteArray out;
    QString err;
    QJsonDocument json; // null unless standard output parsed as JSON
    QJsonParseError jsonError{};

    std::string StdOut() const { return out.toStdString(); }
    std::string StdErr() const { return err.toStdString(); }
    QJsonObject Object() const { return json.object(); }
};

// `home`, when given, becomes ONDREL_HOME so that settings and histories stay
// in the test's own folder.
// `input` is written to its standard input, which is then closed.
inline CliRun RunCli(const QStringList& args, const std::optional<QString>& home = std::nullopt, int timeoutMs = 30000,
                     const QByteArray& input = {})
{
    QProcess p;
    if (home) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("ONDREL_HOME", *home);
        p.setProcessEnvironment(env);
    }
    p.start(ProgramPath("ondrel-cli"), args);
    if (!input.isEmpty())
        p.write(input);
    p.closeWriteChannel();
    CliRun r;
    if (!p.waitForFinished(timeoutMs) || p.exitStatus() != QProcess::NormalExit)
        return r;
    r.exitCode = p.exitCode();
    r.out = p.readAllStandardOutput();
    r.err = QString::fromUtf8(p.readAllStandardError());
    r.json = QJsonDocument::fromJson(r.out, &r.jsonError);
    return r;
}

} // namespace ondrel::test
