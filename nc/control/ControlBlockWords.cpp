// Reading a block: its comments, its words and their numbers.

#include "nc/control/Control.h"

#include <charconv>
#include <system_error>

namespace nccontrol::detail {

bool Control::Parse(Block& block)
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

void Control::Word(Block& block, char letter, std::string_view text, bool point)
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

bool Control::Decimal(std::string_view text, double& value)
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

long long Control::Whole(char letter, std::string_view text)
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

} // namespace nccontrol::detail
