#pragma once
// Qt's own Japanese texts (standard buttons "キャンセル", "はい", "いいえ", the
// file and print dialogs), from the translations installed with Qt.
// Buttons the program labels itself keep their own texts.

#include <QString>

class QCoreApplication;
class QTranslator;

namespace ondrel::ui {

// Loads Qt's translation for `locale` ("ja") and installs it on `app`. The
// translator is owned by `app`; it is returned so that it can be removed
// again. nullptr when no translation file was found (the program goes on in
// Qt's English).
QTranslator* InstallQtTranslations(QCoreApplication& app, const QString& locale = QStringLiteral("ja"));

} // namespace ondrel::ui
