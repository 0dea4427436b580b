// ondrel-icons OUTDIR
//
// Draws Ondrel's application icon: a logger button with a temperature trace
// on a rounded tile. The drawing is one list of shapes, written out both as
// the scalable icon (OUTDIR/ondrel.svg) and painted with Qt into the fixed
// sizes (OUTDIR/hicolor/NxN/apps/ondrel.png), so the two never differ and no
// SVG renderer is needed at build time.
#include <QColor>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPointF>
#include <QSaveFile>
#include <QTextStream>

#include <cstdio>
#include <vector>

namespace {

constexpr double kCanvas = 256.0;

struct Shape {
    enum Kind { RoundRect, Circle, Polyline } kind;
    std::vector<QPointF> points; // RoundRect: top-left, size; Circle: centre, (r, 0); Polyline: the points
    double radius = 0;           // RoundRect corner radius
    QColor fillTop, fillBottom;  // vertical gradient; invalid = no fill
    QColor stroke;               // invalid = no stroke
    double strokeWidth = 0;
};

std::vector<Shape> IconShapes()
{
    const QColor trace(0xd7, 0x26, 0x3d);
    return {
        {Shape::RoundRect, {{8, 8}, {240, 240}}, 44, QColor(0x23, 0x7a, 0x98), QColor(0x0e, 0x3d, 0x52), {}, 0},
        {Shape::Circle,
         {{128, 128}, {86, 0}},
         0,
         QColor(0xf4, 0xf6, 0xf7),
         QColor(0xa4, 0xae, 0xb4),
         QColor(0x4a, 0x58, 0x5e),
         7},
        {Shape::Circle, {{128, 128}, {66, 0}}, 0, {}, {}, QColor(0x8a, 0x96, 0x9c), 4},
        {Shape::Polyline, {{78, 170}, {178, 170}}, 0, {}, {}, QColor(0x4a, 0x58, 0x5e), 5},
        {Shape::Polyline, {{78, 148}, {100, 122}, {120, 138}, {142, 98}, {162, 114}, {180, 88}}, 0, {}, {}, trace, 13},
        {Shape::Circle, {{180, 88}, {11, 0}}, 0, trace, trace, {}, 0},
    };
}

QString Hex(const QColor& c)
{
    return c.name(QColor::HexRgb);
}

QString Svg(const std::vector<Shape>& shapes)
{
    QString defs, body;
    QTextStream d(&defs), b(&body);
    int gradient = 0;
    for (const Shape& s : shapes) {
        QString fill = QStringLiteral("none");
        if (s.fillTop.isValid()) {
            if (s.fillTop == s.fillBottom) {
                fill = Hex(s.fillTop);
            } else {
                const QString id = QStringLiteral("g%1").arg(++gradient);
                d << "    <linearGradient id=\"" << id << "\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\">"
                  << "<stop offset=\"0\" stop-color=\"" << Hex(s.fillTop) << "\"/>"
                  << "<stop offset=\"1\" stop-color=\"" << Hex(s.fillBottom) << "\"/></linearGradient>\n";
                fill = QStringLiteral("url(#%1)").arg(id);
            }
        }
        QString paint = QStringLiteral("fill=\"%1\"").arg(fill);
        if (s.stroke.isValid())
            paint +=
                QStringLiteral(" stroke=\"%1\" stroke-width=\"%2\" stroke-linecap=\"round\" stroke-linejoin=\"round\"")
                    .arg(Hex(s.stroke))
                    .arg(s.strokeWidth);
        switch (s.kind) {
        case Shape::RoundRect:
            b << "  <rect x=\"" << s.points[0].x() << "\" y=\"" << s.points[0].y() << "\" width=\"" << s.points[1].x()
              << "\" height=\"" << s.points[1].y() << "\" rx=\"" << s.radius << "\" " << paint << "/>\n";
            break;
        case Shape::Circle:
            b << "  <circle cx=\"" << s.points[0].x() << "\" cy=\"" << s.points[0].y() << "\" r=\"" << s.points[1].x()
              << "\" " << paint << "/>\n";
            break;
        case Shape::Polyline: {
            QStringList pts;
            for (const QPointF& p : s.points)
                pts << QStringLiteral("%1,%2").arg(p.x()).arg(p.y());
            b << "  <polyline points=\"" << pts.join(QLatin1Char(' ')) << "\" " << paint << "/>\n";
            break;
        }
        }
    }
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" viewBox=\"0 0 256 256\">\n"
               "  <title>Ondrel</title>\n  <defs>\n")
           + defs + QStringLiteral("  </defs>\n") + body + QStringLiteral("</svg>\n");
}

QImage Paint(const std::vector<Shape>& shapes, int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / kCanvas, size / kCanvas);
    for (const Shape& s : shapes) {
        QPainterPath path;
        switch (s.kind) {
        case Shape::RoundRect:
            path.addRoundedRect(QRectF(s.points[0], QSizeF(s.points[1].x(), s.points[1].y())), s.radius, s.radius);
            break;
        case Shape::Circle: path.addEllipse(s.points[0], s.points[1].x(), s.points[1].x()); break;
        case Shape::Polyline:
            path.moveTo(s.points[0]);
            for (std::size_t i = 1; i < s.points.size(); ++i)
                path.lineTo(s.points[i]);
            break;
        }
        if (s.fillTop.isValid()) {
            const QRectF box = path.boundingRect();
            QLinearGradient g(box.topLeft(), box.bottomLeft());
            g.setColorAt(0, s.fillTop);
            g.setColorAt(1, s.fillBottom);
            p.fillPath(path, g);
        }
        if (s.stroke.isValid())
            p.strokePath(path, QPen(s.stroke, s.strokeWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    }
    return image;
}

bool WriteText(const QString& path, const QString& text)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(text.toUtf8());
    return f.commit();
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fputs("usage: ondrel-icons OUTDIR\n", stderr);
        return 64;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    const std::vector<Shape> shapes = IconShapes();
    if (!QDir().mkpath(out.path()) || !WriteText(out.filePath(QStringLiteral("ondrel.svg")), Svg(shapes))) {
        std::fprintf(stderr, "ondrel-icons: cannot write %s\n", qPrintable(out.filePath(QStringLiteral("ondrel.svg"))));
        return 73;
    }
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QString dir = out.filePath(QStringLiteral("hicolor/%1x%1/apps").arg(size));
        const QString file = dir + QStringLiteral("/ondrel.png");
        if (!QDir().mkpath(dir) || !Paint(shapes, size).save(file, "PNG")) {
            std::fprintf(stderr, "ondrel-icons: cannot write %s\n", qPrintable(file));
            return 73;
        }
    }
    return 0;
}
