// Qt's standard buttons speak Japanese once the program's translations are
// installed, and stop when they are removed again.
#include "shell/ui/QtTranslations.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTranslator>

using namespace ondrel::ui;

namespace {

QString ButtonText(QMessageBox::StandardButton which)
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("Ondrel"), QStringLiteral("?"),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel | QMessageBox::Ok);
    return box.button(which)->text().remove(QLatin1Char('&'));
}

} // namespace

TEST(QtTranslations, StandardButtonsAreJapanese)
{
    ASSERT_EQ(ButtonText(QMessageBox::Cancel), QStringLiteral("Cancel"));
    QTranslator* translator = InstallQtTranslations(*qApp);
    ASSERT_NE(translator, nullptr) << "Qt's Japanese translation (qt6-translations-l10n) is not installed";
    EXPECT_TRUE(ButtonText(QMessageBox::Cancel).startsWith(QStringLiteral("キャンセル")));
    EXPECT_TRUE(ButtonText(QMessageBox::Yes).startsWith(QStringLiteral("はい")));
    EXPECT_TRUE(ButtonText(QMessageBox::No).startsWith(QStringLiteral("いいえ")));
    QCoreApplication::removeTranslator(translator);
    delete translator;
    EXPECT_EQ(ButtonText(QMessageBox::Cancel), QStringLiteral("Cancel"));
}

TEST(QtTranslations, UnknownLanguageLeavesQtsTexts)
{
    EXPECT_EQ(InstallQtTranslations(*qApp, QStringLiteral("xx")), nullptr);
    EXPECT_EQ(ButtonText(QMessageBox::Cancel), QStringLiteral("Cancel"));
}
