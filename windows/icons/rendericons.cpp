// Renders the SVG drawings of this folder into the PNG files that the program
// ships, so that starting the program does not load the SVG engine:
//   midiwav_rendericons DRAWING.svg OUTPUT_PREFIX SIZE...
// writes OUTPUT_PREFIX-SIZE.png for each size.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    if (argc < 4)
        return 2;
    QSvgRenderer drawing(QString::fromLocal8Bit(argv[1]));
    if (!drawing.isValid())
        return 1;
    for (int i = 3; i < argc; ++i) {
        const int size = QByteArray(argv[i]).toInt();
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        drawing.render(&painter);
        painter.end();
        if (!image.save(QString::fromLocal8Bit(argv[2]) + QLatin1Char('-') + QString::number(size)
                        + QStringLiteral(".png")))
            return 1;
    }
    return 0;
}
