/*
 * Splits the program's arguments into a CommandLine value. Options that Qt's application objects
 * take for themselves are passed over, together with their value when they take one, so they are
 * not rejected as unknown. The editor's own options fill the matching fields. The first unknown
 * option, or an option that lacks its value, sets error and ends parsing. helpText returns the
 * usage text.
 */
#include "app/CommandLine.h"

#include <algorithm>

namespace {

// Options QGuiApplication, QApplication and the X11 platform take out of the command line
// themselves (see QGuiApplication and QApplication); they take them with one dash or two.
const QStringList kQtOptionsWithValue { "-platform", "-platformpluginpath", "-platformtheme",
    "-plugin", "-qwindowgeometry", "-qwindowicon", "-qwindowtitle", "-session", "-style",
    "-stylesheet", "-display", "-geometry", "-title", "-icon", "-name", "-visual" };
const QStringList kQtFlags { "-reverse", "-widgetcount", "-testability", "-nograb", "-dograb",
    "-sync" };
// Joined forms such as "-style=fusion" are matched by prefix.
const QStringList kQtJoinedOptions { "-style=", "-stylesheet=", "-qmljsdebugger=" };

QString inQtSpelling(const QString &arg)
{
    // "--style" becomes "-style" and "-style" stays as it is, so both spellings match the
    // single-dash lists.
    return arg.startsWith(QLatin1String("--")) ? arg.mid(1) : arg;
}

} // namespace

CommandLine CommandLine::parse(const QStringList &arguments)
{
    CommandLine line;
    // Starts at 1 to skip the program name.
    for (int i = 1; i < arguments.size(); ++i) {
        const QString &arg = arguments.at(i);
        const QString qtArg = inQtSpelling(arg);
        if (kQtOptionsWithValue.contains(qtArg)) {
            // Left for the application object, with its value.
            if (i + 1 >= arguments.size()) {
                line.error = QStringLiteral("%1 needs a value").arg(arg);
                return line;
            }
            // Skips the value: in "-platform offscreen", "offscreen" is consumed here.
            ++i;
        } else if (kQtFlags.contains(qtArg)
            || std::any_of(kQtJoinedOptions.begin(), kQtJoinedOptions.end(),
                [&](const QString &start) { return qtArg.startsWith(start); })) {
            // Left for the application object.
        } else if (arg == QLatin1String("--simulated-pedal")) {
            line.simulatedPedal = true;
        } else if (arg == QLatin1String("--port")) {
            if (i + 1 >= arguments.size()) {
                line.error = QStringLiteral("--port needs the path of a serial device");
                return line;
            }
            // Ports accumulate in order: "--port a --port=b" gives [a, b].
            line.ports.append(arguments.at(++i));
        } else if (arg.startsWith(QLatin1String("--port="))) {
            // Drops the seven characters of "--port=". A bare "--port=" appends an empty path.
            line.ports.append(arg.mid(7));
        } else if (arg == QLatin1String("--update-server")) {
            if (i + 1 >= arguments.size()) {
                line.error = QStringLiteral("--update-server needs the server's https:// address");
                return line;
            }
            line.updateServer = arguments.at(++i);
        } else if (arg.startsWith(QLatin1String("--update-server="))) {
            // Drops the sixteen characters of "--update-server=". A later occurrence overrides an
            // earlier one.
            line.updateServer = arg.mid(16);
        } else if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            // Only a flag is set and parsing goes on, so a later bad option still sets error.
            line.showHelp = true;
        } else if (arg == QLatin1String("--version")) {
            line.showVersion = true;
        } else {
            // Positional arguments end up here too, because none are accepted.
            line.error = QStringLiteral("unknown option: %1").arg(arg);
            return line;
        }
    }
    // An empty error means every argument was accepted.
    return line;
}

QString CommandLine::helpText()
{
    return QStringLiteral(
        "Usage: brumo-editor [--simulated-pedal] [--port PATH ...] [--update-server URL]\n"
        "                    [--help] [--version]\n"
        "\n"
        "The editor of the Brumo MK3 pedal. Pedals plugged in by USB are found by themselves.\n"
        "\n"
        "  --simulated-pedal  add a simulated pedal, as if one were plugged in\n"
        "  --port PATH        also offer the serial device PATH (for example a pseudo-terminal\n"
        "                     served by brumo-pedal-sim); may be given more than once\n"
        "  --update-server URL\n"
        "                     the https:// address of the server asked for new versions;\n"
        "                     without it BRUMO_UPDATE_SERVER is used, and when neither is set\n"
        "                     the editor asks no server\n"
        "  --help             show this text and quit\n"
        "  --version          show the editor's version and quit\n");
}
