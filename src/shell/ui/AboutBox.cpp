#include "shell/ui/AboutBox.h"

#include "shell/SystemInfo.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>

namespace ondrel::ui {

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QString::fromUtf8("バージョン情報"));
    std::string name, version;
    GetExeInfo(name, version);

    auto* icon = new QLabel(this);
    QIcon appIcon = QApplication::windowIcon();
    if (appIcon.isNull())
        appIcon = style()->standardIcon(QStyle::SP_ComputerIcon);
    icon->setPixmap(appIcon.pixmap(32, 32));

    QFont arialBold;
    arialBold.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans"), QStringLiteral("sans-serif")});
    arialBold.setBold(true);
    productName_ = new QLabel(QString::fromStdString(name), this);
    productName_->setFont(arialBold);
    version_ = new QLabel(QStringLiteral("Version %1").arg(QString::fromStdString(version)), this);
    version_->setFont(arialBold);

    auto* text = new QVBoxLayout;
    text->addWidget(productName_);
    text->addWidget(version_);
    auto* top = new QHBoxLayout;
    top->addWidget(icon, 0, Qt::AlignTop);
    top->addSpacing(12);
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
