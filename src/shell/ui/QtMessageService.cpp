#include "shell/ui/QtMessageService.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QStringList>

namespace ondrel::ui {

QString QtMessageService::DisplayText(const std::string& text)
{
    QString s = QString::fromStdString(text);
    s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return s;
}

QString QtMessageService::QtFilter(const std::string& filter)
{
    const QStringList parts = QString::fromStdString(filter).split(QLatin1Char('|'));
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString text = parts[i];
        const QString pattern = QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' '));
        if (!text.contains(QLatin1Char('(')) || !text.contains(pattern))
            text += QStringLiteral(" (%1)").arg(pattern);
        out << text;
    }
    return out.join(QStringLiteral(";;"));
}

int QtMessageService::MessageBox(const std::string& text, const std::string& caption, unsigned flags)
{
    QMessageBox box(parent_);
    box.setWindowTitle(QString::fromStdString(caption));
    box.setText(DisplayText(text));
    switch (flags & mb::IconMask) {
    case mb::ICONERROR: box.setIcon(QMessageBox::Critical); break;
    case mb::ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case mb::ICONWARNING: box.setIcon(QMessageBox::Warning); break;
    case mb::ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
    default: box.setIcon(QMessageBox::NoIcon); break;
    }
    int escapeResult = mb::IDOK;
    switch (flags & mb::ButtonMask) {
    case mb::OKCANCEL:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        escapeResult = mb::IDCANCEL;
        break;
    case mb::YESNOCANCEL:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        escapeResult = mb::IDCANCEL;
        break;
    case mb::YESNO:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        escapeResult = mb::IDNO;
        break;
    default: box.setStandardButtons(QMessageBox::Ok); break;
    }
    box.exec();
    switch (box.standardButton(box.clickedButton())) {
    case QMessageBox::Ok: return mb::IDOK;
    case QMessageBox::Cancel: return mb::IDCANCEL;
    case QMessageBox::Yes: return mb::IDYES;
    case QMessageBox::No: return mb::IDNO;
    default: return escapeResult;
    }
}

namespace {

void prepare(QFileDialog& dlg, const FileDialogRequest& request)
{
    dlg.setWindowTitle(QString::fromStdString(request.title));
    dlg.setNameFilter(QtMessageService::QtFilter(request.filter));
    dlg.setDefaultSuffix(QString::fromStdString(request.defaultExt));
    if (!request.initialDir.empty())
        dlg.setDirectory(QString::fromStdString(request.initialDir));
    if (!request.proposedName.empty())
        dlg.selectFile(QString::fromStdString(request.proposedName));
}

} // namespace

std::optional<std::string> QtMessageService::OpenFileDialog(const FileDialogRequest& request)
{
    QFileDialog dlg(parent_);
    prepare(dlg, request);
    dlg.setAcceptMode(QFileDialog::AcceptOpen);
    dlg.setFileMode(request.mustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return std::nullopt;
    return dlg.selectedFiles().constFirst().toStdString();
}

std::optional<std::string> QtMessageService::SaveFileDialog(const FileDialogRequest& request)
{
    FileDialogRequest current = request;
    for (;;) {
        QFileDialog dlg(parent_);
        prepare(dlg, current);
        dlg.setAcceptMode(QFileDialog::AcceptSave);
        dlg.setFileMode(QFileDialog::AnyFile);
        // The overwrite question is the caller's (canClose).
        dlg.setOption(QFileDialog::DontConfirmOverwrite, true);
        if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
            return std::nullopt;
        const std::string chosen = dlg.selectedFiles().constFirst().toStdString();
        if (!current.canClose || current.canClose(chosen))
            return chosen;
        // Refused: the dialog opens again where the user left it.
        const QFileInfo fi(QString::fromStdString(chosen));
        current.initialDir = fi.absolutePath().toStdString();
        current.proposedName = fi.fileName().toStdString();
    }
}

} // namespace ondrel::ui
