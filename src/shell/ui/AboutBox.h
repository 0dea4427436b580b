#pragma once
// "バージョン情報": the program icon, product name and version.

#include <QDialog>

class QLabel;

namespace ondrel::ui {

class TAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget* parent = nullptr);

    QLabel* ProductName() const { return productName_; }
    QLabel* Version() const { return version_; }
    QLabel* Icon() const { return icon_; } // hidden when the application has no window icon

private:
    QLabel* icon_ = nullptr;
    QLabel* productName_ = nullptr;
    QLabel* version_ = nullptr;
};

} // namespace ondrel::ui
