/*
 * Recognizes the parameters that ask for help or for the version and builds the text that answers
 * them. FindInfoRequest picks the request and InfoText turns it into a string; neither prints, so
 * showing the text is left to the caller. The banner line is the whole answer for the version and
 * the heading of the usage for help.
 */
#include "driver/usage.h"

#include "driver/driver_state.h"

// Parameters are compared exactly, case included, so --HELP is no request. The scan runs from the
// front: TRACE --version /? gives Version, since TRACE matches nothing and /? is not reached.
InfoRequest FindInfoRequest(const std::vector<std::string>& parameters) {
    for (const std::string& p : parameters) {
        if (p == "/?" || p == "-h" || p == "--help")
            return InfoRequest::Help;
        if (p == "--version")
            return InfoRequest::Version;
    }
    return InfoRequest::None;
}

namespace {

// The banner brings its own line end; the further one that UsageText appends makes the blank line
// above the synopsis.
std::string BannerText(std::string_view toolName) {
    return std::string(toolName) + " : Veldrak Installation Tool, v " + ToolVersion + "\n";
}

std::string UsageText(std::string_view command, std::string_view toolName) {
    // Only a forward slash separates directories here: /opt/bin/kem gives kem, and a command
    // without a slash is kept whole.
    const size_t cut = command.find_last_of('/');
    std::string program(cut == std::string_view::npos ? command : command.substr(cut + 1));
    // An empty command, or one that ends in a slash, leaves no file name to show.
    if (program.empty())
        program = "kem";
    // The tool name feeds the banner and the names ending in .INI, .UND and .U00, while the
    // synopsis shows the program name taken from the command; the two may differ.
    const std::string tool(toolName);
    const std::string config = tool + ".INI";
    // As many spaces as the program name has characters. The seven spaces put before it match the
    // width of "Usage: ", so the continuation lines start under the first option whatever the
    // program is called.
    const std::string indent(program.size(), ' ');
    // The chain starts with a std::string, which makes each + a concatenation; two bare literals
    // cannot be added. Neighbouring literals without a + are merged by the compiler, so each line
    // of text has to carry its own line end. The defaults named here repeat the level-0 values
    // that SwitchRegistry sets (OFF, OFF, ON, KEEP) and must be changed together with them.
    return BannerText(toolName) + "\n" + "Usage: " + program +
           " [TRACE[=ON|OFF]] [DEBUG[=ON|OFF]] [LOG[=ON|OFF]]\n" + "       " + indent +
           " [JOURNAL=KEEP|ASIDE]\n" + "       " + indent +
           " /? | -h | --help | --version\n"
           "       " +
           program +
           " --check PACKAGE.LZH [VERSION] [LANGUAGE...]   (also /CHECK)\n"
           "\n"
           "Installs the Veldrak packages named in the configuration file " +
           config +
           "\n"
           "(read in the start directory, then deleted, but not by TRACE) into the Veldrak\n"
           "tree there.\n"
           "\n"
           "Switches (any case, also as /NAME, -NAME or --NAME; a name alone means ON;\n"
           "other parameters are ignored, each with a warning):\n"
           "  TRACE   dry run: every change is shown as a command, nothing is changed,\n"
           "          " +
           config +
           " included; LOG is off unless given (default OFF)\n"
           "  DEBUG   debug lines and dumps (default OFF)\n"
           "  LOG     write the log file (LogFile1) and the record of installed packages\n"
           "          (LogFile2) (default ON)\n"
           "  JOURNAL KEEP: an undo journal " +
           tool +
           ".UND left by a killed run is undone first\n"
           "          (default); ASIDE: it is renamed " +
           tool +
           ".U00 (.U01 ...; nothing is\n"
           "          overwritten or deleted), nothing of it is undone, and the run goes\n"
           "          on: the way on from a journal that cannot be undone\n"
           "\n"
           "Package check (for package authors): reads the archive (every header and\n"
           "member CRC) and its descriptor, checks it for Veldrak VERSION (default 3.0B)\n"
           "and the LANGUAGEs (D, GB, NL; default the package's own), and shows each\n"
           "module with its type, action, destinations, catalog entries and the value\n"
           "for its Crc key. It changes nothing and needs no " +
           config +
           ", no Veldrak tree and\n"
           "no DOS_DRIVE_ variable; exit code 0 for a sound package, 2 otherwise.\n"
           "\n"
           "Environment:\n"
           "  DOS_DRIVE_A ... DOS_DRIVE_Z  host directory that is the root of that drive;\n"
           "                               without any, drive C: is the current directory\n"
           "  DOS_PATH                     the DOS search path, DOS paths separated by ;\n"
           "  NO_COLOR                     set and not empty: the screen without colours\n"
           "  TERM                         dumb: the plain transcript instead of the screen\n"
           "\n"
           "The screen needs a terminal of at least 80x25; on a smaller one, or with\n"
           "standard output not a terminal, the program writes a plain transcript.\n"
           "\n"
           "With standard input at its end every question takes its default answer.\n"
           "\n"
           "Exit codes:\n"
           "  0      normal end\n"
           "  2      bad command line, configuration or Veldrak tree, a start directory\n"
           "         outside the drives, an undo journal that cannot be undone or belongs\n"
           "         to another directory, a dry run stopped before an undo, or planning\n"
           "         failed\n"
           "  255    interrupted; the installation in progress was undone (a break at the\n"
           "         summary's last key ends the run as the key would, with 0)\n"
           "  other  a fatal run-time error of that number (203: out of memory); the\n"
           "         installation in progress was undone\n"
           "\n"
           "Documentation: man kem, and README.md at the top of the source tree.\n";
}

} // namespace

// None leaves the switch and yields an empty string, so a caller can tell from the request, or
// from the empty text, that there is nothing to show.
std::string InfoText(InfoRequest request, std::string_view command, std::string_view toolName) {
    switch (request) {
    case InfoRequest::Help:
        return UsageText(command, toolName);
    case InfoRequest::Version:
        return BannerText(toolName);
    case InfoRequest::None:
        break;
    }
    return {};
}
