// ondrel-manual SOURCE.md IMAGEDIR OUT.pdf VERSION
//
// Renders the user manual from its Markdown source to an A4 PDF with Qt's
// own text layout. Images named in the source are looked up in IMAGEDIR
// (the screenshots the program takes of itself) and scaled to the text
// width; "@VERSION@" in the source becomes VERSION. A missing image is an
// error, so a manual never goes out with holes in it.
#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextImageFormat>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

int Fail(const QString& message)
{
    std::fprintf(stderr, "ondrel-manual: %s\n", qPrintable(message));
    return 1;
}

struct ImageFragment {
    int position;
    int length;
    QTextImageFormat format;
};

// Screenshots of a whole virtual screen: cut away the empty black around the
// windows.
QImage TrimBlack(const QImage& image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    auto blackRow = [&](int y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x)
            if ((line[x] & 0xFFFFFF) != 0)
                return false;
        return true;
    };
    auto blackColumn = [&](int x, int top, int bottom) {
        for (int y = top; y <= bottom; ++y)
            if ((rgb.pixel(x, y) & 0xFFFFFF) != 0)
                return false;
        return true;
    };
    int top = 0, bottom = rgb.height() - 1;
    while (top < bottom && blackRow(top))
        ++top;
    while (bottom > top && blackRow(bottom))
        --bottom;
    int left = 0, right = rgb.width() - 1;
    while (left < right && blackColumn(left, top, bottom))
        ++left;
    while (right > left && blackColumn(right, top, bottom))
        --right;
    return rgb.copy(QRect(QPoint(left, top), QPoint(right, bottom)));
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 5) {
        std::fputs("usage: ondrel-manual SOURCE.md IMAGEDIR OUT.pdf VERSION\n", stderr);
        return 64;
    }
    const QString source = QString::fromLocal8Bit(argv[1]);
    const QString imageDir = QString::fromLocal8Bit(argv[2]);
    const QString output = QString::fromLocal8Bit(argv[3]);
    const QString version = QString::fromLocal8Bit(argv[4]);

    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return Fail(QStringLiteral("cannot read %1").arg(source));
    QString markdown = QString::fromUtf8(in.readAll());
    markdown.replace(QStringLiteral("@VERSION@"), version);

    QTextDocument doc;
    QFont body(QStringLiteral("IPAPGothic"));
    body.setPointSizeF(10.5);
    doc.setDefaultFont(body);
    doc.setMarkdown(markdown, QTextDocument::MarkdownDialectGitHub);

    // The page's text width in the document's units, for scaling images.
    QSaveFile out(output);
    if (!out.open(QIODevice::WriteOnly))
        return Fail(QStringLiteral("cannot write %1").arg(output));
    QPdfWriter pdf(&out);
    pdf.setTitle(QStringLiteral("Ondrel 取扱説明書"));
    pdf.setCreator(QStringLiteral("Ondrel ") + version);
    pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    pdf.setResolution(300);
    // QTextDocument::print keeps a 2 cm margin on each side and lays the
    // text out at 72 units per inch.
    const double textWidth = (QPageSize(QPageSize::A4).size(QPageSize::Point).width() - 2 * 72.0 * 2 / 2.54);

    std::vector<ImageFragment> images;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.isValid() && fragment.charFormat().isImageFormat())
                images.push_back({fragment.position(), fragment.length(), fragment.charFormat().toImageFormat()});
        }
    }
    for (ImageFragment& image : images) {
        const QString file = QFileInfo(QDir(imageDir), image.format.name()).absoluteFilePath();
        const QImage picture = TrimBlack(QImage(file));
        if (picture.isNull())
            return Fail(QStringLiteral("missing image %1").arg(file));
        const QUrl url = QUrl::fromLocalFile(file);
        doc.addResource(QTextDocument::ImageResource, url, picture);
        // Screenshots are wide: fit them to 85 % of the text width.
        const double width = std::min<double>(picture.width(), textWidth * 0.85);
        image.format.setName(url.toString());
        image.format.setWidth(width);
        image.format.setHeight(width * picture.height() / picture.width());
        QTextCursor cursor(&doc);
        cursor.setPosition(image.position);
        cursor.setPosition(image.position + image.length, QTextCursor::KeepAnchor);
        cursor.setCharFormat(image.format);
    }

    doc.print(&pdf);
    if (!out.commit())
        return Fail(QStringLiteral("cannot write %1").arg(output));
    return 0;
}
