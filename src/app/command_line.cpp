// The command line: which form the user asked for, and the exit status of each ending.
#include "app/command_line.h"

#include <ostream>

#include "app/commands.h"
#include "app/import_formats.h"
#include "base/failure.h"
#include "datafile/file_system.h"
#include "platform/script_display.h"
#include "platform/window_display.h"

namespace torvelim {

namespace {

const char* const usageLine = "Uso:  TORVELIM  arquivo-dos-dados";

// The forms are listed here by hand, so a form added to or changed in runForm has to be changed in
// this text too.
const char* const helpText =
    "torvelim DATAFILE                      analyse the samples of DATAFILE in a window\n"
    "torvelim --keys SCRIPT DATAFILE        the same without a window, keys from SCRIPT "
    "(or @FILE)\n"
    "torvelim --list DATAFILE               the sample catalogue as tab-separated text\n"
    "torvelim --fit DATAFILE                line and plane fits of every sample, default marks\n"
    "torvelim --fit DATAFILE LABEL          the fits of one sample, default marks\n"
    "torvelim --fit DATAFILE LABEL STEPS    the fits of one sample on the listed steps "
    "(e.g. NRM,10,CENTRO)\n"
    "torvelim --fit DATAFILE [LABEL] --auto the fits of the steps the program suggests\n"
    "torvelim --plot DATAFILE LABEL [STEPS] --out FILE  the figure of one sample "
    "(.svg, .pdf or .png)\n"
    "torvelim --plot DATAFILE --out FILE.pdf  one page of figures per sample\n"
    "torvelim --plot ... --vertical ns|ew   the vertical projection onto the N-S or E-W plane\n"
    "torvelim --plot ... --lang pt          the texts of the figures in Portuguese\n"
    "torvelim --plot-site DATAFILE SITE --out FILE  the figure of one site (SITE: 5, or PB:5)\n"
    "torvelim --plot-poles DATAFILE --out FILE  the sites' VGPs and the collections' poles\n"
    "torvelim --plot-site|--plot-poles ... --lang pt  their texts in Portuguese\n"
    "torvelim --saved DATAFILE              every DIR and PLA record as JSON lines, in file order\n"
    "torvelim --export-magic DATAFILE FOLDER  MagIC 3.0 tables of DATAFILE in FOLDER\n"
    "torvelim --import FORMAT FILE... --out DATAFILE  a new data file from the files of a "
    "magnetometer\n"
    "torvelim --import ... --collection NAME --frame specimen|geographic|tilt --force\n"
    "                                       its collection name, the frame of its directions, "
    "replace DATAFILE\n"
    "torvelim --sites DATAFILE [--tsv]      site means, their poles and each collection's pole\n"
    "torvelim --help                        this list\n"
    "torvelim --lenient ...                 any form above, reading records that run on to the "
    "next lines as before\n";

// The data file name as typed, without its leading blanks.
std::string dataFileArgument(const std::string& text) {
    // Only leading spaces go; a space inside or at the end stays part of the name. For a text of
    // spaces alone start is npos, on which substr would throw, hence the empty string.
    size_t start = text.find_first_not_of(' ');
    return start == std::string::npos ? std::string() : text.substr(start);
}

// A word with a single dash, such as -A.DAT, counts as a data file name. The size test keeps both
// index reads inside a short argument.
bool isOption(const std::string& argument) {
    return argument == "-h" || (argument.size() > 1 && argument[0] == '-' && argument[1] == '-');
}

// The command line with the option at `at` moved before the data file name, as it was meant:
// "torvelim --fit DATAFILE LABEL", "torvelim --keys SCRIPT DATAFILE".
std::string optionFirst(const std::vector<std::string>& arguments, size_t at) {
    // Expects at to be 1 or more, because arguments[0] is taken as the data file name. With D.DAT
    // A1 --fit, at is 2 and the result is torvelim --fit D.DAT A1.
    const std::string& option = arguments[at];
    std::string line = "torvelim " + option;
    size_t skipped = at;  // the option, and for --keys its script too
    if (option == "--keys") {
        // When --keys stands last, the word SCRIPT takes the place of the script, and skipped
        // lands one past the end, which the loop below only compares with.
        line += " " + (at + 1 < arguments.size() ? arguments[at + 1] : std::string("SCRIPT"));
        skipped = at + 1;
    }
    // The data file, then what follows it as it came; --keys wants the data file last.
    std::vector<std::string> rest;
    for (size_t i = 1; i < arguments.size(); ++i)
        if (i < at || i > skipped) rest.push_back(arguments[i]);
    if (option == "--keys") {
        for (const std::string& other : rest) line += " " + other;
        return line + " " + arguments[0];
    }
    line += " " + arguments[0];
    for (const std::string& other : rest) line += " " + other;
    return line;
}

// Takes the list by value because a leading --lenient is erased from it; the counts and places
// below are then those of a line without it. A count includes the option itself, so --list with
// its file is 2.
int runForm(std::vector<std::string> arguments, std::ostream& out, std::ostream& err) {
    RecordReading reading = RecordReading::checked;
    if (!arguments.empty() && arguments[0] == "--lenient") {
        reading = RecordReading::lenient;
        arguments.erase(arguments.begin());
        // Must come before the next test, which would answer a lone --lenient with the usage line
        // and success.
        if (arguments.empty()) throw UsageError("--lenient goes before a data file name");
    }
    if (arguments.empty() || (arguments.size() == 1 && dataFileArgument(arguments[0]).empty())) {
        out << usageLine << "\n";
        return exitSuccess;
    }
    // This refers into arguments, so it is bound only after the erase above, and the list must not
    // change from here on.
    const std::string& first = arguments[0];
    if (first == "--help" || first == "-h") {
        out << helpText;
        return exitSuccess;
    }
    if (first == "--list") {
        if (arguments.size() != 2) throw UsageError("--list takes one data file name");
        return listCommand(dataFileArgument(arguments[1]), out, reading);
    }
    if (first == "--saved") {
        if (arguments.size() != 2) throw UsageError("--saved takes one data file name");
        return savedCommand(dataFileArgument(arguments[1]), out, reading);
    }
    if (first == "--export-magic") {
        if (arguments.size() != 3)
            throw UsageError("--export-magic takes a data file name and a folder");
        return exportMagicCommand(dataFileArgument(arguments[1]), arguments[2], reading);
    }
    if (first == "--sites") {
        // A third argument other than --tsv leaves table false with the count at 3, so the one
        // test below refuses wrong counts and wrong words alike.
        const bool table = arguments.size() == 3 && arguments[2] == "--tsv";
        if (arguments.size() != 2 && !table)
            throw UsageError("--sites takes one data file name and, for a table, --tsv");
        return sitesCommand(dataFileArgument(arguments[1]), out,
                            table ? SitesForm::table : SitesForm::jsonLines, systemFileSystem(),
                            reading);
    }
    if (first == "--fit") {
        // One to three words may follow --fit. They go on without it, and fitCommand itself tells
        // a closing --auto from a label or a step list.
        if (arguments.size() < 2 || arguments.size() > 4)
            throw UsageError("--fit takes a data file name, a sample label and a step list");
        std::vector<std::string> rest(arguments.begin() + 1, arguments.end());
        rest[0] = dataFileArgument(rest[0]);
        return fitCommand(rest, out, err, reading);
    }
    if (first == "--plot") {
        std::vector<std::string> rest(arguments.begin() + 1, arguments.end());
        // With --plot alone there is no rest[0] to strip. The first word may also be an option
        // such as --out, which starts with a dash and passes unchanged.
        if (!rest.empty()) rest[0] = dataFileArgument(rest[0]);
        return plotCommand(rest, err, reading);
    }
    if (first == "--plot-site" || first == "--plot-poles") {
        std::vector<std::string> rest(arguments.begin() + 1, arguments.end());
        if (!rest.empty()) rest[0] = dataFileArgument(rest[0]);
        if (first == "--plot-site") return plotSiteCommand(rest, err, systemFileSystem(), reading);
        return plotPolesCommand(rest, systemFileSystem(), reading);
    }
    // The words after --import go on as typed, with no count or blanks looked at here, since the
    // data file to write is named after --out and not by its place.
    if (first == "--import")
        return importCommand(std::vector<std::string>(arguments.begin() + 1, arguments.end()), out,
                             systemFileSystem(), importFormats());
    if (first == "--keys") {
        if (arguments.size() != 3)
            throw UsageError("--keys takes a key script and a data file name");
        // The whole script is checked before any file is touched.
        auto display = makeScriptDisplay(parseKeyScript(arguments[1]));
        return interactiveCommand(dataFileArgument(arguments[2]), *display, systemFileSystem(), err,
                                  reading);
    }
    // Every named form has returned or thrown by now, so what still looks like an option is one
    // that no form knows. Without this test it would be taken for a data file name.
    if (isOption(first)) throw UsageError("unknown option " + first);
    if (arguments.size() != 1) {
        // A request for help wins over the complaint about order, so this loop must finish before
        // the next one starts: D.DAT --fit -h prints the list.
        for (const std::string& later : arguments)
            if (later == "--help" || later == "-h") {
                out << helpText;
                return exitSuccess;
            }
        for (size_t at = 1; at < arguments.size(); ++at)
            if (isOption(arguments[at]))
                throw UsageError("options go before the data file name: " +
                                 optionFirst(arguments, at));
        // Reached when only plain words are left, for example a file name with a space in it that
        // was not quoted.
        throw UsageError("one data file name, please");
    }
    // Made last, so that a usage error or another form never gets as far as a window display.
    auto display = makeWindowDisplay();
    return interactiveCommand(dataFileArgument(first), *display, systemFileSystem(), err, reading);
}

}  // namespace

int runCommandLine(const std::vector<std::string>& arguments, std::ostream& out,
                   std::ostream& err) {
    try {
        // The status is held back until out is flushed. A failed write leaves its mark on the
        // stream, so one test at the end covers the whole output, and a failure there replaces
        // whatever status the form gave.
        const int status = runForm(arguments, out, err);
        // A listing cut off by a full disk or a closed output must not look complete.
        if (!out.flush()) {
            err << "torvelim: cannot write to standard output\n";
            return exitFatal;
        }
        return status;
    } catch (const UsageError& error) {
        // Only usage errors get the program's name and the hint added; the handlers below print
        // the message as it was thrown.
        err << "torvelim: " << error.what() << " (torvelim --help lists the forms)\n";
        return exitUsage;
    } catch (const FatalError& error) {
        err << error.what() << "\n";
        return exitFatal;
    } catch (const BreakOff& error) {
        err << error.what() << "\n";
        return exitBreakOff;
    }
}

}  // namespace torvelim
