// Writes the program's icon as a PNG file, for the desktop entry of the package.
#include "Artes.h"

#include <QGuiApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "uso: gerar-icone SAIDA.png\n");
        return 2;
    }
    return lumaro::artes::icone().save(QString::fromLocal8Bit(argv[1]), "PNG") ? 0 : 1;
}
