#include "shell/ui/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace ondrel::ui {

QTranslator* InstallQtTranslations(QCoreApplication& app, const QString& locale)
{
    auto* translator = new QTranslator(&app);
    // "qt_ja" bundles qtbase_ja and the other modules' translations.
    if (!translator->load(QLocale(locale), QStringLiteral("qt"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return nullptr;
    }
    QCoreApplication::installTranslator(translator);
    return translator;
}

} // namespace ondrel::ui
