// The least a command-line program on Qt can cost: it makes its QCoreApplication and ends.
// bench_cli starts it as it starts brumo-cli, to measure the part of brumo-cli's time that no
// command-line Qt program avoids.
#include <QCoreApplication>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    return 0;
}
