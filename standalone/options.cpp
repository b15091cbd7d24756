/*
 * Turns the program's arguments into StandaloneOptions and resolves the default state file.
 * parseOptions walks the arguments once, accepting a value either inline as --opt=value or as the
 * next argument, and stops at the first problem with a message in error. splitPorts breaks comma
 * lists for the connect options, and defaultStateFile builds a path from the environment or the
 * password database.
 */
#include "standalone/options.h"

#include <cmath>
#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace {

// Empty pieces are dropped: "a,,b" gives {"a","b"}, "" and "," give nothing. The start <= size
// condition still examines the piece after a trailing comma.
std::vector<std::string> splitPorts(const std::string& text)
{
    std::vector<std::string> ports;
    size_t start = 0;
    while (start <= text.size())
    {
        const size_t comma = text.find(',', start);
        const std::string port = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (!port.empty())
            ports.push_back(port);
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return ports;
}

} // namespace

bool parseOptions(const std::vector<std::string>& args, StandaloneOptions& options, std::string& error)
{
    for (size_t i = 0; i < args.size(); ++i)
    {
        std::string arg = args[i];
        std::string value;
        bool hasValue = false;
        const size_t equals = arg.find('=');
        // Only long options split at the first '=', so "--name=a=b" sets the name to "a=b" while
        // "-h=x" stays whole and is rejected as unknown.
        if (arg.rfind("--", 0) == 0 && equals != std::string::npos)
        {
            value = arg.substr(equals + 1);
            arg = arg.substr(0, equals);
            hasValue = true;
        }
        // Without an inline value the next argument is consumed and i advances past it, whatever
        // it looks like: "--name --no-gui" names the client "--no-gui".
        auto takeValue = [&](std::string& out) {
            if (!hasValue)
            {
                if (i + 1 >= args.size())
                {
                    error = arg + " needs a value";
                    return false;
                }
                value = args[++i];
            }
            out = value;
            return true;
        };
        std::string text;
        if (arg == "--help" || arg == "-h")
            options.help = true;
        else if (arg == "--version")
            options.version = true;
        else if (arg == "--no-connect")
            options.connect = false;
        else if (arg == "--no-gui")
            options.gui = false;
        else if (arg == "--name")
        {
            if (!takeValue(options.clientName))
                return false;
            // Reached with "--name=" or an empty following argument.
            if (options.clientName.empty())
            {
                error = "--name needs a name";
                return false;
            }
        }
        else if (arg == "--connect-in" || arg == "--connect-out")
        {
            if (!takeValue(text))
                return false;
            auto ports = splitPorts(text);
            // Bounds the count after empty pieces are removed, so ",," fails as empty and "a,b,c"
            // as too many.
            if (ports.empty() || ports.size() > 2)
            {
                error = arg + " takes one or two ports separated by a comma";
                return false;
            }
            (arg == "--connect-in" ? options.connectIn : options.connectOut) = ports;
        }
        else if (arg == "--tempo")
        {
            if (!takeValue(text))
                return false;
            char* end = nullptr;
            const double bpm = std::strtod(text.c_str(), &end);
            // The end check rejects trailing text such as "120bpm", the empty check covers a value
            // with nothing to parse, and isfinite rejects inf and nan, which would otherwise slip
            // past the range comparisons; 20 and 999 themselves are accepted.
            if (text.empty() || *end != '\0' || !std::isfinite(bpm) || bpm < 20.0 || bpm > 999.0)
            {
                error = "--tempo takes beats per minute from 20 to 999";
                return false;
            }
            options.tempo = bpm;
            options.tempoGiven = true;
        }
        else if (arg == "--state")
        {
            // "--state=" leaves the field empty, the same as not giving it.
            if (!takeValue(options.stateFile))
                return false;
        }
        else if (arg == "--preset")
        {
            if (!takeValue(options.preset))
                return false;
        }
        else
        {
            // The message repeats the argument as typed, including any inline value.
            error = "unknown option " + args[i];
            return false;
        }
        // Checked after the flag's branch has run, so the flag is already set in options when this
        // fails.
        if (hasValue && (arg == "--help" || arg == "-h" || arg == "--version" || arg == "--no-connect" || arg == "--no-gui"))
        {
            error = arg + " takes no value";
            return false;
        }
    }
    // A repeated option overwrites the earlier one: "--tempo 90 --tempo 100" leaves 100.
    return true;
}

std::string usageText()
{
    return "Usage: tessaro [options]\n"
           "Tessaro as a JACK application: four effect slots between two inputs and two outputs.\n"
           "\n"
           "  --name NAME             JACK client name and window title (default Tessaro)\n"
           "  --no-connect            leave the ports unconnected\n"
           "  --connect-in L,R        connect the inputs to these ports\n"
           "  --connect-out L,R       connect the outputs to these ports\n"
           "  --no-gui                run without a window\n"
           "  --tempo BPM             tempo when no JACK timebase master runs (default 120)\n"
           "  --state FILE            keep the state in FILE\n"
           "  --preset NAME           start from this factory or user preset\n"
           "  --version               print the version\n"
           "  --help                  print this help\n";
}

std::string defaultStateFile()
{
    std::string base;
    // A relative or empty XDG_CONFIG_HOME is ignored in favour of the home folder.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && config[0] == '/')
        base = config;
    else
    {
        const char* home = std::getenv("HOME");
        // An unset or empty HOME falls back to the password database; if that fails too the path
        // starts at the current folder.
        if (!home || !*home)
            if (const passwd* pw = getpwuid(getuid()))
                home = pw->pw_dir;
        base = std::string(home ? home : ".") + "/.config";
    }
    return base + "/Tessaro/standalone.state";
}
