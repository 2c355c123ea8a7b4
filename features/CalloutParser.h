#pragma once

// The grammar of a hole callout over its tokens, for the callout reader's own files: the hole
// and its parts in HoleCallout.cpp, the thread designations in CalloutThreads.cpp.

#include "features/CalloutTokens.h"

#include <algorithm>
#include <array>
#include <optional>

namespace callout {

struct InchSize;

enum Role : size_t { kHole, kThread, kCbore, kCsk, kTapDrill, kRoles };

const char* RoleName(size_t role);

// What the callout says of one of its parts.
constexpr size_t kNowhere = static_cast<size_t>(-1);

struct Part {
    bool named = false; // a word or symbol named it (⌴, 皿, 下穴, M6...)
    size_t from = kNowhere, to = kNowhere; // the tokens that first said something of it, for messages
    bool back = false;  // 裏
    std::optional<double> dia;
    std::optional<double> depth;
    bool through = false;
    std::optional<double> angle;
};

struct Diameter {
    double value = 0;
    QString fit;
    size_t first = 0, last = 0; // its tokens
    size_t fitAt = 0;
};

class Parser {
public:
    Parser(QStringView text, const std::vector<Token>& tokens) : m_text(text), m_t(tokens) {}

    bool Run(HoleCallout& out);

    QString problem;

private:
    const Token& At(size_t k) const { return m_t[std::min(k, m_t.size() - 1)]; }
    bool IsInt(size_t k) const { return At(k).type == Tk::Num && At(k).integer; }
    bool IsKey(size_t k, Key key) const { return At(k).type == Tk::Key && At(k).key == key; }
    QString Quote(size_t first, size_t last) const;
    bool Fail(const QString& what, size_t first, size_t last);
    bool Fail(const char* what, size_t first, size_t last) { return Fail(QString::fromUtf8(what), first, last); }
    // A contradiction between parts, quoting the one that is read last.
    bool Fail(const QString& what, const Part& part);
    void Mention(Part& p, size_t from, size_t to);

    bool SetCount(size_t num, size_t first, size_t last);

    // 4-, 4×, (4), TYP 4 PLCS, 4 PLCS, 4か所 at the start.
    bool CountPrefix();

    bool CheckSize(size_t num, const char* what);

    // φ, its size, and a fit class (H7) when one follows.
    bool ReadDiameter(Diameter& d);

    // A diameter read alone goes to the word after it (φ11ザグリ, φ6.6キリ), or else to the hole.
    bool ResolvePending();

    bool GiveDiameter(size_t role, const Diameter& d);

    bool SetDepth(size_t num, size_t first);

    bool SetAngle(size_t num, size_t first, size_t last);

    // ⌴ ザグリ 皿 ⌵ CSK 下穴...: the diameter after it (⌴φ11, 皿φ13). A Japanese counterbore word
    // takes the one just before it when none follows (φ14ザグリ深さ8.6); nothing else is read so.
    bool FeatureWord(size_t role);

    bool ThreadClass(bool inch);

    bool TakeThread(const ThreadCallout& thread, size_t first);

    bool MetricThread();

    // #10-32 UNF, 1/4-20 UNC: the size is read, m_i stands on the dash before the threads per inch.
    bool InchThread(const InchSize* size, const QString& sizeText, size_t first);

    bool NumberedThread();

    bool FractionThread();

    bool Item();

    bool KeyItem(Key key);

    bool Finish(HoleCallout& out);

    QStringView m_text;
    const std::vector<Token>& m_t;
    size_t m_i = 0;
    int m_count = 1;
    bool m_countGiven = false;
    bool m_typ = false;
    bool m_back = false;
    bool m_drillWord = false, m_reamWord = false, m_tapWord = false;
    QString m_fit;
    size_t m_fitAt = 0;
    Part m_ream, m_tap, m_typPart; // where the words stand, for messages
    size_t m_current = kHole;
    std::optional<Diameter> m_pending;
    std::array<Part, kRoles> m_part{};
    std::optional<ThreadCallout> m_thread;
};

} // namespace callout
