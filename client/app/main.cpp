#include "Startup.h"

int main(int argc, char *argv[])
{
    return Startup::run(argc, argv, QUrl(QStringLiteral("qrc:/qml/main.qml")));
}
