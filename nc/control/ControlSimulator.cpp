#include "nc/control/ControlSimulator.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <unordered_map>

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

// ---------------------------------------------------------------------------------------------
// Programs

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// The line at begin (without its end), and where the next one starts.
std::string_view LineAt(std::string_view bytes, size_t begin, size_t end, size_t& next)
{
    const void* found = std::memchr(bytes.data() + begin, '\n', end - begin);
    const size_t stop = found ? static_cast<size_t>(static_cast<const char*>(found) - bytes.data()) : end;
    next = found ? stop + 1 : end;
    return bytes.substr(begin, stop - begin);
}

// The O number a line starts (blanks before it allowed), -1 when it starts none.
int ONumberOfLine(std::string_view line)
{
    size_t k = 0;
    while (k < line.size() && IsBlank(line[k]))
        ++k;
    if (k + 1 >= line.size() || (line[k] != 'O' && line[k] != 'o') || line[k + 1] < '0' || line[k + 1] > '9')
        return -1;
    int number = 0;
    for (++k; k < line.size() && line[k] >= '0' && line[k] <= '9'; ++k) {
        if (number > 99999999)
            return -1;
        number = number * 10 + (line[k] - '0');
    }
    return number;
}

int ProgramFileNumber(const std::string& name)
{
    if (name.size() < 2 || name.size() > 9 || name[0] != 'O')
        return -1;
    int number = 0;
    for (size_t k = 1; k < name.size(); ++k) {
        if (name[k] < '0' || name[k] > '9')
            return -1;
        number = number * 10 + (name[k] - '0');
    }
    return number;
}

} // namespace

struct ProgramLibrary::Data {
    struct File {
        std::string name;
        std::string bytes;
        std::vector<Program> programs;
    };
    std::vector<File> files;
    std::unordered_map<int, Program> byNumber; // the first program of each number
    std::filesystem::path folder;
    bool listed = false;
    std::unordered_map<int, std::string> folderNames; // O numbers of the folder's files
};

ProgramLibrary::ProgramLibrary() : m_data(std::make_unique<Data>()) {}
ProgramLibrary::~ProgramLibrary() = default;

void ProgramLibrary::SetFolder(std::filesystem::path folder)
{
    m_data->folder = std::move(folder);
    m_data->listed = false;
}

uint32_t ProgramLibrary::AddFile(std::string name, std::string text)
{
    const auto index = static_cast<uint32_t>(m_data->files.size());
    Data::File file{std::move(name), std::move(text), {}};
    // A UTF-8 byte-order mark is no block.
    const size_t start = file.bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    const std::string_view bytes(file.bytes);
    Program current{index, start, bytes.size(), 1, -1};
    bool seenO = false;
    uint32_t line = 1;
    for (size_t at = start, next = start; at < bytes.size(); at = next, ++line) {
        const int number = ONumberOfLine(LineAt(bytes, at, bytes.size(), next));
        if (number < 0)
            continue;
        if (seenO) { // the next program begins: the current one ends before its O block
            current.end = at;
            file.programs.push_back(current);
            current = Program{index, at, bytes.size(), line, number};
        } else {
            current.number = number;
        }
        seenO = true;
    }
    file.programs.push_back(current);
    for (const Program& program : file.programs)
        if (program.number >= 0)
            m_data->byNumber.emplace(program.number, program);
    m_data->files.push_back(std::move(file));
    return index;
}

uint32_t ProgramLibrary::AddFileFromDisk(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string bytes;
    if (in) {
        in.seekg(0, std::ios::end);
        const std::streamoff size = in.tellg();
        in.seekg(0, std::ios::beg);
        if (size > 0) {
            bytes.resize(static_cast<size_t>(size));
            in.read(bytes.data(), static_cast<std::streamsize>(size));
        }
    }
    if (!in)
        throw std::runtime_error("cannot read " + path.string());
    return AddFile(path.filename().string(), std::move(bytes));
}

const ProgramLibrary::Program& ProgramLibrary::FirstOf(uint32_t file) const
{
    return m_data->files.at(file).programs.front();
}

const ProgramLibrary::Program* ProgramLibrary::Find(int number, std::string& why)
{
    why.clear();
    if (const auto it = m_data->byNumber.find(number); it != m_data->byNumber.end())
        return &it->second;
    if (m_data->folder.empty())
        return nullptr;
    if (!m_data->listed) {
        m_data->listed = true;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(m_data->folder, error)) {
            const std::string name = entry.path().filename().string();
            const int n = ProgramFileNumber(name);
            // O1001 before O01001: the name Borvane writes wins.
            if (n >= 0) {
                auto [it, added] = m_data->folderNames.emplace(n, name);
                if (!added && name.size() < it->second.size())
                    it->second = name;
            }
        }
    }
    const auto name = m_data->folderNames.find(number);
    if (name == m_data->folderNames.end())
        return nullptr;
    try {
        const uint32_t file = AddFileFromDisk(m_data->folder / name->second);
        // The file's own O block may be missing or carry another number: the name calls it.
        const Program& first = FirstOf(file);
        return &m_data->byNumber.emplace(number, first).first->second;
    } catch (const std::exception& error) {
        why = error.what();
        return nullptr;
    }
}

const std::string& ProgramLibrary::Name(uint32_t file) const
{
    return m_data->files.at(file).name;
}

std::string_view ProgramLibrary::Bytes(uint32_t file) const
{
    return m_data->files.at(file).bytes;
}

size_t ProgramLibrary::FileCount() const
{
    return m_data->files.size();
}

// ---------------------------------------------------------------------------------------------
// The control

namespace {

constexpr double kUnknown = std::numeric_limits<double>::quiet_NaN();
constexpr double kReference = std::numeric_limits<double>::infinity(); // Z at the reference point

bool Known(double v)
{
    return std::isfinite(v);
}

int Letter(char c)
{
    return c - 'A';
}

struct Stop {};  // a fault the control stops at
struct Ended {}; // M30, M02

// The words of one block, read in place. Only what present, gCount and mCount say is set is
// read: the arrays are left unset, as clearing them for each of a million blocks costs more
// than reading the block.
struct Block {
    uint32_t present = 0; // bit per letter, G and M apart
    std::array<double, 26> value;
    std::array<int, 16> g;
    int gCount = 0;
    std::array<int, 8> m;
    int mCount = 0;
    bool skip = false; // '/' at its start

    bool Has(char c) const { return (present >> Letter(c)) & 1u; }
    double operator[](char c) const { return value[static_cast<size_t>(Letter(c))]; }
    bool HasG(int code) const { return std::find(g.begin(), g.begin() + gCount, code) != g.begin() + gCount; }
};

bool IsLength(char c)
{
    return c == 'X' || c == 'Y' || c == 'Z' || c == 'R' || c == 'Q' || c == 'I' || c == 'J';
}

bool IsWhole(char c)
{
    return std::strchr("NOTHDSMLKP", c) != nullptr;
}

std::string Fixed3(double v)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.3f", v);
    return buffer;
}

std::string Two(int v)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%02d", v);
    return buffer;
}

class Control {
public:
    Control(ProgramLibrary& programs, const Options& options) : m_programs(programs), m_options(options)
    {
        m_coolantOn = options.coolantOn;
        m_coolantOn.push_back(8);
        m_coolantOff = options.coolantOff;
        m_coolantOff.push_back(9);
        m_toolIndex = ToolIndex(-1);
    }

    Result Run(uint32_t mainFile)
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

private:
    // Findings -----------------------------------------------------------------------------
    void Add(std::vector<Finding>& to, Rule rule, std::string message)
    {
        size_t b = 0, e = m_line.size();
        while (b < e && IsBlank(m_line[b]))
            ++b;
        while (e > b && IsBlank(m_line[e - 1]))
            --e;
        to.push_back(Finding{rule, m_place, std::string(m_line.substr(b, e - b)), std::move(message)});
    }
    void Fault(Rule rule, std::string message) { Add(m_result.faults, rule, std::move(message)); }
    [[noreturn]] void Halt(Rule rule, std::string message)
    {
        Fault(rule, std::move(message));
        throw Stop{};
    }
    void Note(Rule rule, std::string message) { Add(m_result.notes, rule, std::move(message)); }

    // Programs -----------------------------------------------------------------------------
    void RunProgram(const ProgramLibrary::Program& program, int depth)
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

    // Reads the block's words; false for no block (empty, '%', the O line).
    bool Parse(Block& block)
    {
        // The block without comments and blanks, upper case, in a small buffer (lines are short;
        // a longer one is read from a string).
        char small[256];
        std::string large;
        char* out = small;
        size_t n = 0;
        if (m_line.size() >= sizeof small) {
            large.resize(m_line.size());
            out = large.data();
        }
        bool inComment = false, nonAscii = false;
        for (const char c : m_line) {
            if (c == '(') {
                if (inComment)
                    Fault(Rule::Comment, "a comment inside a comment: the first ')' ends both");
                inComment = true;
            } else if (c == ')' && inComment) {
                inComment = false;
            } else if (inComment && static_cast<unsigned char>(c) > 0x7e && m_options.asciiComments && !nonAscii) {
                nonAscii = true;
                Fault(Rule::Comment, "a comment with a byte outside ASCII: this control takes ASCII only");
            } else if (c == ')') {
                Fault(Rule::Comment, "')' outside a comment");
            } else if (!inComment && !IsBlank(c)) {
                out[n++] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
            }
        }
        if (inComment)
            Fault(Rule::Comment, "a comment is not closed");
        std::string_view s(out, n);
        if (s.empty() || s == "%")
            return false;
        if (s.front() == '/') {
            // Block skip: this control runs with the switch off, so the block is executed.
            block.skip = true;
            Note(Rule::BlockSkip, "'/' block skip: the block is executed");
            s.remove_prefix(1);
            if (s.empty())
                return false;
        }
        if (s.front() == 'O' && s.size() > 1 && s[1] >= '0' && s[1] <= '9') {
            size_t k = 1;
            while (k < s.size() && s[k] >= '0' && s[k] <= '9')
                ++k;
            if (k < s.size())
                Fault(Rule::Unreadable, "words after the program number");
            return false;
        }
        size_t at = 0;
        while (at < s.size()) {
            const char letter = s[at];
            const size_t start = at + 1;
            size_t k = start;
            if (k < s.size() && (s[k] == '+' || s[k] == '-'))
                ++k;
            size_t digits = 0;
            bool point = false;
            while (k < s.size() && ((s[k] >= '0' && s[k] <= '9') || (s[k] == '.' && !point))) {
                if (s[k] == '.')
                    point = true;
                else
                    ++digits;
                ++k;
            }
            if (letter < 'A' || letter > 'Z' || digits == 0)
                Halt(Rule::Unreadable, "cannot read '" + std::string(s.substr(at)) + "'");
            Word(block, letter, s.substr(start, k - start), point);
            at = k;
        }
        return true;
    }

    void Word(Block& block, char letter, std::string_view text, bool point)
    {
        // The word's text is made only for a finding: a million blocks make none.
        const auto word = [&] { return letter + std::string(text); };
        if (letter == 'G') {
            if (point)
                Halt(Rule::UnknownCode, "G" + std::string(text) + " is no G code this control knows");
            if (block.gCount == static_cast<int>(block.g.size()))
                Halt(Rule::Unreadable, "too many G codes in one block");
            block.g[static_cast<size_t>(block.gCount++)] = static_cast<int>(Whole(letter, text));
            return;
        }
        if (letter == 'M') {
            if (point)
                Halt(Rule::DecimalPoint, word() + ": M takes no decimal point");
            if (block.mCount == static_cast<int>(block.m.size()))
                Halt(Rule::Unreadable, "too many M codes in one block");
            block.m[static_cast<size_t>(block.mCount++)] = static_cast<int>(Whole(letter, text));
            return;
        }
        const auto bit = 1u << Letter(letter);
        if (block.present & bit)
            Halt(Rule::WordTwice, std::string(1, letter) + " twice in one block");
        block.present |= bit;
        double value;
        if (IsWhole(letter)) {
            if (point)
                Halt(Rule::DecimalPoint, word() + ": " + letter + " takes no decimal point");
            value = static_cast<double>(Whole(letter, text));
            if (letter == 'P') // a dwell or a program number: its digits matter
                m_pText.assign(text);
        } else if (!point && IsLength(letter)) {
            value = static_cast<double>(Whole(letter, text)) * 0.001;
            if (m_options.numbers == NumberStyle::DecimalPoint && value != 0)
                Fault(Rule::DecimalPoint, word() + " has no decimal point: the control reads " + Fixed3(value) + " mm");
        } else {
            if (point && IsLength(letter) && m_options.numbers == NumberStyle::Microns)
                Fault(Rule::DecimalPoint, word() + " has a decimal point in a program of microns");
            if (!Decimal(text, value)) {
                const char* b = text.data();
                if (*b == '+')
                    ++b;
                const auto [end, error] = std::from_chars(b, text.data() + text.size(), value);
                if (error != std::errc() || end != text.data() + text.size())
                    Halt(Rule::Unreadable, "cannot read " + word());
            }
        }
        block.value[static_cast<size_t>(Letter(letter))] = value;
    }

    // A word's number as Parse found it (a sign, digits and at most one point) of at most 15
    // digits: the digits as a whole number over a power of ten are both exact in a double, so
    // their quotient is the correctly rounded value, the very one from_chars gives, at a
    // fraction of its cost. false for anything longer.
    static bool Decimal(std::string_view text, double& value)
    {
        static constexpr double kPowers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7,
                                             1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
        size_t k = 0;
        const bool negative = !text.empty() && text[0] == '-';
        if (!text.empty() && (text[0] == '+' || text[0] == '-'))
            k = 1;
        uint64_t digits = 0;
        int count = 0, decimals = 0;
        bool point = false;
        for (; k < text.size(); ++k) {
            if (text[k] == '.') {
                point = true;
                continue;
            }
            if (++count > 15)
                return false;
            digits = digits * 10 + static_cast<uint64_t>(text[k] - '0');
            decimals += point ? 1 : 0;
        }
        value = static_cast<double>(digits) / kPowers[decimals];
        if (negative)
            value = -value;
        return true;
    }

    long long Whole(char letter, std::string_view text)
    {
        long long v = 0;
        const char* b = text.data();
        if (*b == '+')
            ++b;
        const auto [end, error] = std::from_chars(b, text.data() + text.size(), v);
        if (error != std::errc() || end != text.data() + text.size() || v > 2'000'000'000LL || v < -2'000'000'000LL)
            Halt(Rule::Unreadable, "cannot read " + letter + std::string(text) + ": the number is too large");
        return v;
    }

    // Blocks -------------------------------------------------------------------------------
    static bool IsCycle(int g) { return g == 73 || g == 74 || g == 76 || (g >= 81 && g <= 89); }
    static bool IsPeck(int g) { return g == 73 || g == 83; }
    static bool TakesQ(int g) { return g == 73 || g == 83 || g == 76 || g == 87; }
    static bool TakesP(int g) { return g == 74 || g == 82 || g == 84 || g == 88 || g == 89; }
    static bool IsTap(int g) { return g == 74 || g == 84; }

    // Executes a block; true for M99.
    bool Execute(const Block& w, int depth)
    {
        const std::string_view pText = m_pText; // of this block, if it has P
        // Rigid tapping: M29 S must stand in the block right before the tap.
        if (m_m29Pending) {
            if (!w.HasG(84) && !w.HasG(74)) {
                Fault(Rule::RigidTap, "M29 is not followed right away by G84 or G74 (at " + m_result.Where(m_m29Place) + ")");
                m_rigidS = kUnknown;
            }
            m_m29Pending = false;
        }

        int motionCodes = 0;
        std::string motionText;
        for (int k = 0; k < w.gCount; ++k) {
            const int g = w.g[static_cast<size_t>(k)];
            if (g <= 3 || g == 80 || IsCycle(g)) {
                ++motionCodes;
                motionText += (motionText.empty() ? "G" : " G") + Two(g);
            }
        }
        if (motionCodes > 1)
            Fault(Rule::TwoMotionCodes, "two motion or cycle codes in one block: " + motionText);

        int newCycle = 0;
        bool reference = false;
        double dwell = 0;
        for (int k = 0; k < w.gCount; ++k) {
            const int g = w.g[static_cast<size_t>(k)];
            switch (g) {
            case 20:
                Fault(Rule::Inches, "G20: inches; the programs are in millimetres");
                m_units = 2;
                break;
            case 21: m_units = 1; break;
            case 90: m_absolute = true; break;
            case 91: m_absolute = false; break;
            case 54: case 55: case 56: case 57: case 58: case 59: m_work = g; break;
            case 43:
            case 44:
                if (!w.Has('H'))
                    Fault(Rule::NoLengthOffset, "G" + std::to_string(g) + " without H");
                if (g == 44)
                    Fault(Rule::NegativeLengthOffset, "G44 (negative length offset) drives the tool the wrong way in a drilling program");
                m_offset = w.Has('H') ? static_cast<int>(w['H']) : -1;
                m_offsetForTool = true;
                break;
            case 49:
                m_offset = -1;
                m_offsetForTool = false;
                break;
            case 0:
            case 1:
                CancelCycle();
                m_motion = g;
                break;
            case 2:
            case 3: Halt(Rule::Unsupported, "G0" + std::to_string(g) + ": circular moves are not simulated");
            case 80: CancelCycle(); break;
            case 98:
            case 99: m_returnMode = g; break;
            case 28: reference = true; break;
            case 4: dwell = w.Has('P') ? w['P'] / 1000.0 : (w.Has('X') ? w['X'] : 0); break;
            case 94: m_perRevolution = false; break;
            case 95:
                m_perRevolution = true;
                Note(Rule::FeedPerRevolution, "G95: feed per revolution, F times S a minute");
                break;
            case 18:
            case 19: Fault(Rule::Unsupported, "G" + std::to_string(g) + ": a drilling program works in G17"); break;
            case 15: case 17: case 40: case 50: case 64: case 69: break;
            default:
                if (IsCycle(g))
                    newCycle = g;
                else
                    Fault(Rule::UnknownCode, "G" + Two(g) + " is not a code of a drilling program");
            }
        }

        if (w.Has('F'))
            m_feed = w['F'];
        if (w.Has('S'))
            m_speed = w['S'];
        if (w.Has('T'))
            m_pendingTool = static_cast<int>(w['T']);

        bool call = false, ret = false, end = false;
        for (int k = 0; k < w.mCount; ++k) {
            const int m = w.m[static_cast<size_t>(k)];
            switch (m) {
            case 0: case 1: break;
            case 6: ToolChange(); break;
            case 3:
            case 4:
                if (m_speed == 0)
                    Fault(Rule::SpindleStopped, "M0" + std::to_string(m) + " without a spindle speed");
                m_spindle = m == 3 ? Spindle::Clockwise : Spindle::CounterClockwise;
                break;
            case 5: m_spindle = Spindle::Stopped; break;
            case 29:
                if (m_speed == 0)
                    Fault(Rule::SpindleStopped, "M29 without a spindle speed");
                if (m_options.rigidTapNeedsStop && m_spindle != Spindle::Stopped)
                    Fault(Rule::RigidTap, "M29 with the spindle turning: this control wants M05 before it");
                m_rigidS = m_speed;
                m_m29Pending = true;
                m_m29Place = m_place;
                break;
            case 98: call = true; break;
            case 99: ret = true; break;
            case 2: case 30: end = true; break;
            default:
                if (std::find(m_coolantOn.begin(), m_coolantOn.end(), m) != m_coolantOn.end())
                    m_coolant = true;
                else if (std::find(m_coolantOff.begin(), m_coolantOff.end(), m) != m_coolantOff.end())
                    m_coolant = false;
                else
                    Fault(Rule::UnknownCode, "M" + Two(m) + " is not a code of a drilling program");
            }
        }

        const bool axes = w.Has('X') || w.Has('Y') || w.Has('Z');
        if (reference)
            Reference(w);
        else if (newCycle)
            StartCycle(newCycle, w);
        else if (m_cycle && (axes || w.Has('R')))
            ModalHole(w);
        else if (axes && !w.HasG(4))
            MoveBlock(w);
        if (dwell > 0)
            Spend(dwell);

        if (call)
            Call(w, pText, depth);
        if (ret)
            return true;
        if (end) {
            if (m_cycle)
                Fault(Rule::CycleAtEnd, "the program ends with G" + Two(m_cycle) + " still modal");
            throw Ended{};
        }
        return false;
    }

    void ToolChange()
    {
        if (m_cycle)
            Fault(Rule::CycleAcrossToolChange, "tool change while G" + Two(m_cycle) + " is still modal (no G80 before it)");
        if (m_pendingTool < 0)
            Fault(Rule::NoTool, "M06 without a tool number");
        m_tool = m_pendingTool;
        ++m_result.toolChanges;
        m_toolIndex = ToolIndex(m_tool);
        Spend(m_options.toolChangeSeconds);
        m_spindle = Spindle::Stopped; // the spindle stops for the change
        m_offsetForTool = false;
        m_g43Faulted = false;
    }

    size_t ToolIndex(int tool)
    {
        for (size_t k = 0; k < m_result.tools.size(); ++k)
            if (m_result.tools[k].tool == tool)
                return k;
        m_result.tools.push_back(ToolTime{tool, 0, 0});
        return m_result.tools.size() - 1;
    }

    // Motion -------------------------------------------------------------------------------
    void Spend(double seconds)
    {
        m_result.seconds += seconds;
        m_result.tools[m_toolIndex].seconds += seconds;
    }

    double FeedPerMinute() const { return m_perRevolution ? m_feed * m_speed : m_feed; }

    // The time and the record of a move from the current place to `to`; axes not known at
    // either end count nothing.
    void Travel(const double (&to)[3], bool rapid)
    {
        double sum = 0, longest = 0;
        for (int a = 0; a < 3; ++a) {
            const auto k = static_cast<size_t>(a);
            if (Known(m_pos[k]) && Known(to[a])) {
                const double d = std::fabs(to[a] - m_pos[k]);
                sum += d * d;
                longest = std::max(longest, d);
            }
        }
        const double length = std::sqrt(sum);
        if (rapid) {
            ++m_result.rapidMoves;
            m_result.rapidLength += length;
            if (m_options.rapidRate > 0)
                Spend(longest / m_options.rapidRate * 60.0);
        } else {
            ++m_result.feedMoves;
            m_result.feedLength += length;
            const double rate = FeedPerMinute();
            if (rate > 0)
                Spend(length / rate * 60.0);
        }
        if (m_options.recordMoves)
            m_result.moves.push_back(Move{{m_pos[0], m_pos[1], m_pos[2]}, {to[0], to[1], to[2]}, rapid, m_tool});
        if (m_options.moveSink && !(to[0] == m_pos[0] && to[1] == m_pos[1]))
            m_options.moveSink->TakeMove(Move{{m_pos[0], m_pos[1], m_pos[2]}, {to[0], to[1], to[2]}, rapid, m_tool});
    }

    void TravelZ(double z, bool rapid)
    {
        const double to[3] = {m_pos[0], m_pos[1], z};
        Travel(to, rapid);
        m_pos[2] = z;
    }

    double Target(int axis, const Block& w)
    {
        const char letter = static_cast<char>('X' + axis);
        const auto k = static_cast<size_t>(axis);
        if (!w.Has(letter))
            return m_pos[k];
        if (m_absolute)
            return w[letter];
        if (!Known(m_pos[k])) {
            Fault(Rule::UnknownPosition, std::string("an incremental ") + letter + " move from an unknown position");
            return kUnknown;
        }
        return m_pos[k] + w[letter];
    }

    void CheckZMove()
    {
        if (!m_offsetForTool && !m_g43Faulted) {
            m_g43Faulted = true;
            Fault(Rule::NoG43BeforeZ, m_tool >= 0 ? "a Z move of T" + Two(m_tool) + " without G43 H since its change"
                                                  : "a Z move without G43 H");
        }
    }

    void MoveBlock(const Block& w)
    {
        if (m_motion < 0)
            Fault(Rule::MoveWithoutMotion, "a move without G00 or G01");
        const double to[3] = {Target(0, w), Target(1, w), Target(2, w)};
        const bool rapid = m_motion != 1;
        if (w.Has('Z')) {
            CheckZMove();
            if (Known(to[2])) {
                if (to[2] < m_options.workTopZ)
                    Fault(Rule::BelowTop, "a " + std::string(rapid ? "rapid" : "feed") + " move to Z" + Fixed3(to[2]) +
                                              " below the work's top outside a cycle");
                else if (rapid && Known(m_lastR) && to[2] < m_lastR)
                    Fault(Rule::BelowTop, "a rapid move to Z" + Fixed3(to[2]) + " below the R point Z" + Fixed3(m_lastR) +
                                              " outside a cycle");
            }
        }
        Travel(to, rapid);
        for (size_t a = 0; a < 3; ++a)
            m_pos[a] = to[a];
        if (m_options.recordPositions && (w.Has('X') || w.Has('Y')))
            KeepPosition(Position{to[0], to[1], m_place});
    }

    void Reference(const Block& w)
    {
        // G28: through the intermediate point of the block's axes to the reference point.
        double mid[3] = {m_pos[0], m_pos[1], m_pos[2]};
        for (int a = 0; a < 3; ++a) {
            const char letter = static_cast<char>('X' + a);
            const auto k = static_cast<size_t>(a);
            if (w.Has(letter))
                mid[a] = m_absolute ? w[letter] : (Known(m_pos[k]) ? m_pos[k] + w[letter] : kUnknown);
        }
        Travel(mid, true);
        for (int a = 0; a < 3; ++a)
            if (w.Has(static_cast<char>('X' + a)))
                m_pos[static_cast<size_t>(a)] = a == 2 ? kReference : kUnknown;
    }

    // Cycles -------------------------------------------------------------------------------
    void CancelCycle()
    {
        m_cycle = 0;
        m_hasZ = m_hasR = m_hasQ = m_hasP = false;
        m_initialZ = kUnknown;
        m_rigid = false;
        m_rigidS = kUnknown;
    }

    void TakeCycleData(const Block& w)
    {
        if (w.Has('Z')) {
            m_dataZ = w['Z'];
            m_hasZ = true;
        }
        if (w.Has('R')) {
            m_dataR = w['R'];
            m_hasR = true;
        }
        if (w.Has('Q')) {
            m_dataQ = w['Q'];
            m_hasQ = true;
        }
        if (w.Has('P')) {
            m_dataP = static_cast<int>(w['P']);
            m_hasP = true;
        }
    }

    int Repeats(const Block& w)
    {
        if (w.Has('L') && w.Has('K'))
            Fault(Rule::WordTwice, "both L and K");
        for (const char letter : {'K', 'L'})
            if (w.Has(letter) && m_options.repeatAddresses.find(letter) == std::string::npos)
                Halt(Rule::Unreadable, std::string(1, letter) + " is no repeat count of this control's cycles" +
                                           (m_options.repeatAddresses.empty() ? std::string()
                                                                              : " (it takes " + m_options.repeatAddresses + ")"));
        return static_cast<int>(w.Has('K') ? w['K'] : (w.Has('L') ? w['L'] : 1));
    }

    void StartCycle(int g, const Block& w)
    {
        if (!m_cycle) {
            m_initialZ = m_pos[2];
            if (std::isnan(m_initialZ))
                Fault(Rule::UnknownPosition, "a canned cycle from an unknown Z");
        }
        m_cycle = g;
        m_motion = -1;
        if (IsTap(g)) {
            m_rigid = !std::isnan(m_rigidS);
            if (!m_rigid)
                Fault(Rule::RigidTap, "G" + Two(g) + " without M29 S right before it: not rigid tapping");
        }
        TakeCycleData(w);
        const int repeats = Repeats(w);
        if (repeats == 0)
            return; // K0 / L0: set up only, nothing moves
        if (!w.Has('X') && !w.Has('Y'))
            Fault(Rule::CycleAtToolPosition,
                  "cycle executed where the tool stands: G" + Two(g) + " without L0/K0 and without a position");
        Drill(w, repeats);
    }

    void ModalHole(const Block& w)
    {
        TakeCycleData(w);
        const int repeats = Repeats(w);
        if (repeats == 0)
            return;
        if (!w.Has('X') && !w.Has('Y'))
            Fault(Rule::CycleAtToolPosition,
                  "cycle executed where the tool stands: a block of G" + Two(m_cycle) + " without a position");
        Drill(w, repeats);
    }

    void Drill(const Block& w, int repeats)
    {
        for (int k = 0; k < repeats; ++k) {
            const double to[3] = {Target(0, w), Target(1, w), m_pos[2]};
            const GroupKey group{m_tool, m_cycle, m_dataZ, m_dataR};
            if (m_options.travelAtROnlyWithinGroup && m_lastGroup && !(*m_lastGroup == group) && Known(m_pos[2]) &&
                Known(m_initialZ) && m_pos[2] < m_initialZ && (to[0] != m_pos[0] || to[1] != m_pos[1]))
                Fault(Rule::BelowTop, "a rapid at Z" + Fixed3(m_pos[2]) + " (R, after G99) to a hole of another depth or "
                                      "cycle: the last hole before it wants G98");
            Travel(to, true);
            m_pos[0] = to[0];
            m_pos[1] = to[1];
            HoleHere();
            m_lastGroup = group;
        }
    }

    // What makes holes one group: the tool, the cycle, its bottom and R.
    struct GroupKey {
        int tool, cycle;
        double bottom, r;
        bool operator==(const GroupKey&) const = default;
    };
    std::optional<GroupKey> m_lastGroup;

    // What a hole's checks, setup and Z moves depend on. A hole whose state equals the last
    // one's, which found no fault, repeats its setup and its Z moves: a million holes of one
    // tool are checked once. Doubles as bits, so that an unknown (NaN) equals itself.
    struct HoleState {
        int cycle, units, work, tool, offset, returnMode, dataP;
        Spindle spindle;
        bool offsetForTool, g43Faulted, absolute, rigid, coolant, hasZ, hasR, hasQ, hasP, perRevolution;
        uint64_t rigidS, speed, feed, dataZ, dataR, dataQ, initialZ, z;
        size_t toolIndex;
        bool operator==(const HoleState&) const = default;
    };
    HoleState StateOfHole() const
    {
        const auto bits = [](double v) { return std::bit_cast<uint64_t>(v); };
        return HoleState{m_cycle, m_units, m_work, m_tool, m_offset, m_returnMode, m_dataP, m_spindle,
                         m_offsetForTool, m_g43Faulted, m_absolute, m_rigid, m_coolant, m_hasZ, m_hasR, m_hasQ, m_hasP,
                         m_perRevolution, bits(m_rigidS), bits(m_speed), bits(m_feed), bits(m_dataZ), bits(m_dataR),
                         bits(m_dataQ), bits(m_initialZ), bits(m_pos[2]), m_toolIndex};
    }
    struct LastHole {
        bool valid = false;
        HoleState state{};
        uint32_t setup = 0;
        uint64_t rapidMoves = 0, feedMoves = 0;
        double rapidLength = 0, feedLength = 0, seconds = 0, z = 0, lastR = 0;
    };

    void KeepHole(const Hole& hole)
    {
        if (m_options.sink)
            m_options.sink->TakeHole(m_result, hole);
        else
            m_result.holes.push_back(hole);
    }
    void KeepPosition(const Position& position)
    {
        if (m_options.sink)
            m_options.sink->TakePosition(m_result, position);
        else
            m_result.positions.push_back(position);
    }

    void HoleHere()
    {
        const double x = m_pos[0], y = m_pos[1];
        if (!Known(x) || !Known(y))
            Fault(Rule::UnknownPosition, "a hole at an unknown position");
        if (m_options.recordMoves) {
            CheckAndMachineHole();
            return;
        }
        const HoleState state = StateOfHole();
        if (m_lastHole.valid && m_lastHole.state == state) {
            KeepHole(Hole{x, y, m_lastHole.setup, m_place});
            ++m_result.tools[m_toolIndex].holes;
            m_result.rapidMoves += m_lastHole.rapidMoves;
            m_result.feedMoves += m_lastHole.feedMoves;
            m_result.rapidLength += m_lastHole.rapidLength;
            m_result.feedLength += m_lastHole.feedLength;
            Spend(m_lastHole.seconds);
            m_pos[2] = m_lastHole.z;
            m_lastR = m_lastHole.lastR;
            return;
        }
        const size_t faults = m_result.faults.size();
        const uint64_t rapidMoves = m_result.rapidMoves, feedMoves = m_result.feedMoves;
        const double rapidLength = m_result.rapidLength, feedLength = m_result.feedLength, seconds = m_result.seconds;
        CheckAndMachineHole();
        m_lastHole.valid = m_result.faults.size() == faults;
        m_lastHole.state = state;
        m_lastHole.setup = static_cast<uint32_t>(m_result.setups.size() - 1);
        m_lastHole.rapidMoves = m_result.rapidMoves - rapidMoves;
        m_lastHole.feedMoves = m_result.feedMoves - feedMoves;
        m_lastHole.rapidLength = m_result.rapidLength - rapidLength;
        m_lastHole.feedLength = m_result.feedLength - feedLength;
        m_lastHole.seconds = m_result.seconds - seconds;
        m_lastHole.z = m_pos[2];
        m_lastHole.lastR = m_lastR;
    }

    void CheckAndMachineHole()
    {
        const int g = m_cycle;
        const double x = m_pos[0], y = m_pos[1];
        if (m_units != 1 && !m_unitsFaulted) {
            m_unitsFaulted = true;
            Fault(Rule::NoUnits, "a hole before G21 (millimetres)");
        }
        if (m_work == 0 && !m_workFaulted) {
            m_workFaulted = true;
            Fault(Rule::NoWorkOffset, "a hole without a work coordinate system (G54)");
        }
        if (m_tool < 0)
            Fault(Rule::NoTool, "a hole without a tool in the spindle (T M06)");
        if (m_offset < 0)
            Fault(Rule::NoLengthOffset, "a hole without a length offset (G43 H)");
        else if (m_options.checkH && m_offset != m_tool)
            Fault(Rule::NoLengthOffset, "H" + Two(m_offset) + " with T" + Two(std::max(m_tool, 0)) + " in the spindle");
        CheckZMove();

        CycleSetup setup;
        setup.tool = m_tool;
        setup.h = m_offset;
        setup.cycle = g;
        const bool rigid = IsTap(g) && m_rigid;
        setup.rigid = rigid;
        if (rigid) {
            setup.s = m_rigidS;
            setup.spindle = g == 84 ? Spindle::Clockwise : Spindle::CounterClockwise;
        } else {
            setup.s = m_speed;
            setup.spindle = m_spindle;
            if (m_spindle == Spindle::Stopped)
                Fault(Rule::SpindleStopped, "a hole with the spindle stopped");
        }
        if (m_spindle != Spindle::Stopped) {
            const Spindle wanted = g == 74 ? Spindle::CounterClockwise : Spindle::Clockwise;
            if (m_spindle != wanted)
                Fault(Rule::WrongDirection, "G" + Two(g) + " with the spindle turning " +
                                                (m_spindle == Spindle::Clockwise ? "M03" : "M04"));
        }
        if (m_feed == 0)
            Fault(Rule::NoFeed, "a hole without a feed");
        setup.f = m_feed;
        setup.coolant = m_coolant;
        setup.returnLevel = m_returnMode;

        double z = m_dataZ, r = m_dataR;
        const double initial = m_initialZ;
        const bool zr = m_hasZ && m_hasR;
        setup.hasZR = zr;
        if (!zr) {
            Fault(Rule::CycleData, "G" + Two(g) + " without Z or R");
        } else {
            if (!m_absolute) { // G91: R from the initial level, Z from the R point
                r = (std::isnan(initial) ? 0 : initial) + r;
                z = r + z;
            }
            if (g == 87 ? !(z > r) : !(z < r))
                Fault(Rule::CycleData, "the bottom Z" + Fixed3(z) + (g == 87 ? " does not lie above R" : " does not lie below R") +
                                           Fixed3(r));
            if (!std::isnan(initial) && initial < r)
                Fault(Rule::CycleData, "the R point R" + Fixed3(r) + " lies above the initial level Z" + Fixed3(initial));
            setup.bottom = z;
            setup.r = r;
            m_lastR = g == 87 ? z : r;
        }
        if (IsPeck(g) && !(m_hasQ && m_dataQ != 0))
            Fault(Rule::CycleData, "G" + Two(g) + " without a peck depth Q");
        setup.q = TakesQ(g) && m_hasQ ? m_dataQ : 0;
        setup.p = TakesP(g) && m_hasP ? m_dataP : -1;

        if (m_result.setups.empty() || !(m_result.setups.back() == setup))
            m_result.setups.push_back(setup);
        KeepHole(Hole{x, y, static_cast<uint32_t>(m_result.setups.size() - 1), m_place});
        ++m_result.tools[m_toolIndex].holes;
        if (zr)
            CycleMoves(setup, initial);
    }

    // The Z moves of one hole, for the time and the record.
    void CycleMoves(const CycleSetup& s, double initial)
    {
        const int g = s.cycle;
        const double z = s.bottom, r = s.r;
        const double back = (s.returnLevel == 98 || g == 87) && !std::isnan(initial) ? initial : r;
        TravelZ(r, true);
        const double dwell = s.p > 0 ? s.p / 1000.0 : 0;
        if (IsPeck(g) && s.q > 0 && z < r) {
            const double d = m_options.pecking73Retract;
            double reached = r;
            for (bool first = true; reached > z; first = false) {
                const double next = std::max(reached - s.q, z);
                if (!first) {
                    if (g == 83)
                        TravelZ(r, true);
                    TravelZ(std::min(reached + d, r), true);
                }
                TravelZ(next, false);
                reached = next;
            }
            TravelZ(back, true);
            return;
        }
        TravelZ(z, false);
        Spend(dwell);
        if (IsTap(g) || g == 85 || g == 89) { // out at the feed, then up to the initial level
            TravelZ(r, false);
            TravelZ(back, true);
        } else {
            TravelZ(back, true);
        }
    }

    // Sub programs -------------------------------------------------------------------------
    void Call(const Block& w, std::string_view pText, int depth)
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

    ProgramLibrary& m_programs;
    const Options& m_options;
    Result m_result;
    std::vector<int> m_coolantOn, m_coolantOff;
    std::string_view m_line;
    Place m_place;
    std::string m_pText;

    int m_units = 0; // 1: mm, 2: inches
    bool m_unitsFaulted = false, m_workFaulted = false;
    bool m_absolute = true;
    int m_work = 0;
    double m_pos[3] = {kUnknown, kUnknown, kUnknown};
    int m_motion = -1;
    int m_cycle = 0;
    double m_dataZ = 0, m_dataR = 0, m_dataQ = 0;
    int m_dataP = 0;
    bool m_hasZ = false, m_hasR = false, m_hasQ = false, m_hasP = false;
    double m_initialZ = kUnknown;
    double m_lastR = kUnknown;
    int m_returnMode = 98;
    double m_feed = 0, m_speed = 0;
    bool m_perRevolution = false;
    int m_pendingTool = -1, m_tool = -1, m_offset = -1;
    bool m_offsetForTool = false, m_g43Faulted = false;
    Spindle m_spindle = Spindle::Stopped;
    bool m_coolant = false;
    double m_rigidS = kUnknown;
    bool m_m29Pending = false;
    Place m_m29Place;
    bool m_rigid = false;
    size_t m_toolIndex = 0;
    LastHole m_lastHole;
};

} // namespace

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
