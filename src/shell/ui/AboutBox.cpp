#include "shell/ui/AboutBox.h"

#include "shell/SystemInfo.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace ondrel::ui {

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QString::fromUtf8("バージョン情報"));
    std::string name, version;
    GetExeInfo(name, version);

    // The program's own icon is the application's window icon; a stock
    // picture would stand for some other program, so without one none shows.
    icon_ = new QLabel(this);
    const QIcon appIcon = QApplication::windowIcon();
    if (!appIcon.isNull())
        icon_->setPixmap(appIcon.pixmap(32, 32));
    icon_->setVisible(!appIcon.isNull());

    QFont arialBold;
    arialBold.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans"), QStringLiteral("sans-serif")});
    arialBold.setBold(true);
    productName_ = new QLabel(QString::fromStdString(name), this);
    productName_->setFont(arialBold);
    version_ = new QLabel(QStringLiteral("バージョン %1").arg(QString::fromStdString(version)), this);
    version_->setFont(arialBold);

    auto* text = new QVBoxLayout;
    text->addWidget(productName_);
    text->addWidget(version_);
    auto* top = new QHBoxLayout;
    if (!appIcon.isNull()) {
        top->addWidget(icon_, 0, Qt::AlignTop);
        top->addSpacing(12);
    }
    top->addLayout(text, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addSpacing(12);
    layout->addWidget(buttons);
    setFixedSize(sizeHint().expandedTo(QSize(300, 140)));
}

} // namespace ondrel::ui
