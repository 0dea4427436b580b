// Two starts of the real program on one data folder: the first opens what
// the second hands over, and the second ends without a window of its own.
#include "shell/Paths.h"
#include "shell/Settings.h"
#include "support/MeasurementFixtures.h"
#include "support/TestPrograms.h"
#include "histories/MeasurementFile.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <filesystem>

namespace ondrel {
namespace {

namespace fs = std::filesystem;

class HandOverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        program = test::ProgramPath("ondrel");
        ASSERT_TRUE(fs::exists(program.toStdString())) << "build the ondrel target";
        auto p = OndrelPaths::Create(home.path().toStdString(), "");
        ASSERT_TRUE(p);
        iniFile = p->SettingsFile();
        dataDir = home.path().toStdString() + "/data";
        fs::create_directories(dataDir);
        auto rec = test::SampleRecord(20);
        file = dataDir + "/handed over.thm";
        ASSERT_TRUE(WriteMeasurementFile(file, *rec).ok);
    }
    void TearDown() override
    {
        for (QProcess* p : running) {
            if (p->state() != QProcess::NotRunning) {
                p->terminate();
                if (!p->waitForFinished(3000))
                    p->kill();
                p->waitForFinished(3000);
            }
            delete p;
        }
    }

    // dataHome: $ONDREL_HOME of the start, this test's home by default.
    QProcess* Start(const QStringList& args, const QString& workDir = {}, const QString& dataHome = {})
    {
        auto* p = new QProcess;
        running.push_back(p);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("ONDREL_HOME", dataHome.isEmpty() ? home.path() : dataHome);
        env.insert("QT_QPA_PLATFORM", "offscreen");
        // The instances' sockets go to a folder of this test's, removed with it.
        env.insert("XDG_RUNTIME_DIR", runtime.path());
        p->setProcessEnvironment(env);
        if (!workDir.isEmpty())
            p->setWorkingDirectory(workDir);
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(program, args);
        EXPECT_TRUE(p->waitForStarted(5000));
        return p;
    }

    // The first showing writes the settings; by then the instance listens.
    bool WaitForFirstInstance() const
    {
        QElapsedTimer t;
        t.start();
        while (!fs::exists(iniFile) && t.elapsed() < 15000)
            QThread::msleep(50);
        return fs::exists(iniFile);
    }

    std::string Recent0() const
    {
        Settings s(iniFile);
        return s.RecentFile(0);
    }

    QTemporaryDir home;
    QTemporaryDir runtime;
    QTemporaryDir otherHome; // outlives the processes started on it
    QString program;
    std::string iniFile, dataDir, file;
    std::vector<QProcess*> running;
};

TEST_F(HandOverTest, SecondStartHandsItsFileToTheFirst)
{
    QProcess* first = Start({"--simulate"});
    ASSERT_TRUE(WaitForFirstInstance());
    EXPECT_EQ(Recent0(), "");

    // A relative name from another working folder: the first instance still
    // finds the file.
    QProcess* second = Start({"--simulate=/dev/null", "handed over.thm"}, QString::fromStdString(dataDir));
    ASSERT_TRUE(second->waitForFinished(15000)) << "the second instance did not end";
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    // The second ends only after the first has opened the file.
    EXPECT_EQ(Recent0(), fs::canonical(file).string());

    // Without a file, or with two, a further start ends and changes nothing.
    for (const QStringList& args : {QStringList{}, QStringList{"a.thm", "b.thm"}}) {
        QProcess* other = Start(args, QString::fromStdString(dataDir));
        ASSERT_TRUE(other->waitForFinished(15000));
        EXPECT_EQ(other->exitCode(), 0);
    }
    EXPECT_EQ(Recent0(), fs::canonical(file).string());
    EXPECT_EQ(first->state(), QProcess::Running);

    // The first instance listens in the runtime folder.
    int sockets = 0;
    for (const auto& entry : fs::directory_iterator(runtime.path().toStdString()))
        sockets += entry.is_socket() && entry.path().filename().string().starts_with("Ondrel-");
    EXPECT_EQ(sockets, 1);
}

TEST_F(HandOverTest, OtherDataFoldersDoNotMeet)
{
    QProcess* first = Start({});
    ASSERT_TRUE(WaitForFirstInstance());

    // Another $ONDREL_HOME: an instance of its own, which keeps running.
    QProcess* other = Start({QString::fromStdString(file)}, {}, otherHome.path());
    EXPECT_FALSE(other->waitForFinished(2000));
    EXPECT_EQ(Recent0(), "");
    EXPECT_EQ(first->state(), QProcess::Running);
}

} // namespace
} // namespace ondrel
