#include "nc/control/Control.h"

#include <exception>

namespace nccontrol {

const char* RuleName(Rule rule)
{
    switch (rule) {
    case Rule::Unreadable: return "unreadable";
    case Rule::Comment: return "comment";
    case Rule::WordTwice: return "word-twice";
    case Rule::DecimalPoint: return "decimal-point";
    case Rule::UnknownCode: return "unknown-code";
    case Rule::Unsupported: return "unsupported";
    case Rule::Inches: return "inches";
    case Rule::TwoMotionCodes: return "two-motion-codes";
    case Rule::NoUnits: return "no-units";
    case Rule::NoWorkOffset: return "no-work-offset";
    case Rule::NoTool: return "no-tool";
    case Rule::NoLengthOffset: return "no-length-offset";
    case Rule::NegativeLengthOffset: return "negative-length-offset";
    case Rule::NoG43BeforeZ: return "no-g43-before-z";
    case Rule::SpindleStopped: return "spindle-stopped";
    case Rule::WrongDirection: return "wrong-direction";
    case Rule::RigidTap: return "rigid-tap";
    case Rule::CycleAtToolPosition: return "cycle-at-tool-position";
    case Rule::CycleAcrossToolChange: return "cycle-across-tool-change";
    case Rule::CycleAtEnd: return "cycle-at-end";
    case Rule::NoFeed: return "no-feed";
    case Rule::CycleData: return "cycle-data";
    case Rule::UnknownPosition: return "unknown-position";
    case Rule::MoveWithoutMotion: return "move-without-motion";
    case Rule::BelowTop: return "below-top";
    case Rule::MissingProgram: return "missing-program";
    case Rule::CallDepth: return "call-depth";
    case Rule::BlockLimit: return "block-limit";
    case Rule::ProgramEnd: return "program-end";
    case Rule::BlockSkip: return "block-skip";
    case Rule::FeedPerRevolution: return "feed-per-revolution";
    }
    return "?";
}

std::string Result::Where(Place place) const
{
    return (place.file < files.size() ? files[place.file] : std::string("?")) + ':' + std::to_string(place.line);
}

bool Result::HasFault(Rule rule) const
{
    return std::any_of(faults.begin(), faults.end(), [rule](const Finding& f) { return f.rule == rule; });
}

namespace detail {

Result Control::Run(uint32_t mainFile)
{
    try {
        RunProgram(m_programs.FirstOf(mainFile), 0);
    } catch (const Stop&) {
        m_result.stopped = true;
    } catch (const Ended&) {
    }
    for (size_t k = 0; k < m_programs.FileCount(); ++k)
        m_result.files.push_back(m_programs.Name(static_cast<uint32_t>(k)));
    m_result.tools.erase(std::remove_if(m_result.tools.begin(), m_result.tools.end(),
                                        [](const ToolTime& t) { return t.tool < 0 && t.seconds == 0 && t.holes == 0; }),
                         m_result.tools.end());
    return std::move(m_result);
}

void Control::Add(std::vector<Finding>& to, Rule rule, std::string message)
{
    size_t b = 0, e = m_line.size();
    while (b < e && IsBlank(m_line[b]))
        ++b;
    while (e > b && IsBlank(m_line[e - 1]))
        --e;
    to.push_back(Finding{rule, m_place, std::string(m_line.substr(b, e - b)), std::move(message)});
}

void Control::Halt(Rule rule, std::string message)
{
    Fault(rule, std::move(message));
    throw Stop{};
}

void Control::RunProgram(const ProgramLibrary::Program& program, int depth)
{
    const std::string_view bytes = m_programs.Bytes(program.file);
    uint32_t line = program.firstLine;
    for (size_t at = program.begin, next = at; at < program.end; at = next, ++line) {
        m_line = LineAt(bytes, at, program.end, next);
        m_place = Place{program.file, line};
        if (++m_result.blocks > m_options.maxBlocks)
            Halt(Rule::BlockLimit, "more than " + std::to_string(m_options.maxBlocks) + " blocks: an endless loop?");
        Block block;
        if (!Parse(block))
            continue;
        if (Execute(block, depth)) { // M99
            if (depth == 0)
                Halt(Rule::ProgramEnd, "M99 in the main program");
            return;
        }
    }
    if (depth == 0)
        Fault(Rule::ProgramEnd, "the main program ends without M30");
    else
        Fault(Rule::ProgramEnd, "the sub program " + m_programs.Name(program.file) + " ends without M99");
}

void Control::Call(const Block& w, std::string_view pText, int depth)
{
    if (!w.Has('P')) {
        Fault(Rule::MissingProgram, "M98 without P");
        return;
    }
    int number = static_cast<int>(w['P']);
    int times = 1;
    std::string digits(pText);
    if (!digits.empty() && (digits[0] == '+' || digits[0] == '-'))
        digits.erase(0, 1);
    if (!m_options.eightDigitPrograms && digits.size() > 4) {
        times = std::stoi(digits.substr(0, digits.size() - 4));
        number = std::stoi(digits.substr(digits.size() - 4));
    }
    if (w.Has('L'))
        times = static_cast<int>(w['L']);
    std::string why;
    const ProgramLibrary::Program* program = m_programs.Find(number, why);
    if (!program)
        Halt(Rule::MissingProgram, "M98 P" + digits + ": no program O" + (digits.size() > 4 && !m_options.eightDigitPrograms
                                                                              ? digits.substr(digits.size() - 4)
                                                                              : digits) +
                                       (why.empty() ? " in the folder" : " (" + why + ")"));
    if (depth + 1 > m_options.maxCallDepth)
        Halt(Rule::CallDepth, "sub programs nested deeper than " + std::to_string(m_options.maxCallDepth));
    const Place place = m_place;
    const std::string_view line = m_line;
    for (int k = 0; k < times; ++k)
        RunProgram(*program, depth + 1);
    m_place = place;
    m_line = line;
}

} // namespace detail

using detail::Control;

Result Simulate(ProgramLibrary& programs, uint32_t mainFile, const Options& options)
{
    return Control(programs, options).Run(mainFile);
}

Result SimulateFolder(const std::filesystem::path& folder, const std::string& main, const Options& options)
{
    ProgramLibrary programs;
    programs.SetFolder(folder);
    uint32_t file;
    try {
        file = programs.AddFileFromDisk(folder / main);
    } catch (const std::exception& error) {
        Result result;
        result.files.push_back(main);
        result.faults.push_back(Finding{Rule::MissingProgram, Place{0, 0}, {}, error.what()});
        result.stopped = true;
        return result;
    }
    return Simulate(programs, file, options);
}

Result SimulateText(std::string_view text, const std::string& name, const Options& options)
{
    ProgramLibrary programs;
    const uint32_t file = programs.AddFile(name, std::string(text));
    return Simulate(programs, file, options);
}
} // namespace nccontrol
