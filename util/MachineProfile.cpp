#include "util/MachineProfile.h"

#include "platform/BorvaneError.h"
#include "platform/TextFile.h"
#include "util/Utility.h"

#include <QDir>
#include <QFileInfo>

#include <set>

namespace {

[[noreturn]] void Bad(const QString& path, int line, const QString& key, const QString& what)
{
    throw BorvaneError(QStringLiteral("The machine profile %1, line %2, key \u201c%3\u201d: %4")
                           .arg(QDir::toNativeSeparators(path))
                           .arg(line)
                           .arg(key, what),
                       ErrorKind::BadValue, path, line);
}

bool ReadWhole(const QString& text, int first, int last, int& out)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < first || value > last)
        return false;
    out = value;
    return true;
}

bool ReadYesNo(const QString& text, bool& out)
{
    const QString t = text.toLower();
    if (t == u"yes" || t == u"on" || t == u"1")
        out = true;
    else if (t == u"no" || t == u"off" || t == u"0")
        out = false;
    else
        return false;
    return true;
}

// A block the profile puts into a program as it is: addresses and numbers only, so that
// nothing in it can open a comment or end the program.
bool IsBlock(const QString& text)
{
    for (const QChar c : text)
        if (!((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'.' || c == u'-' || c == u'+'))
            return false;
    return true;
}

// "M08": the number of an M code.
bool ReadMCode(const QString& text, int& out)
{
    if (text.size() < 2 || (text[0] != u'M' && text[0] != u'm'))
        return false;
    int m = 0;
    if (!ReadWhole(text.mid(1), 7, 999, m))
        return false;
    // The spindle, the tool change, M29, the ends and the calls are no coolant.
    static const std::set<int> taken = {29, 30, 98, 99};
    if (taken.count(m))
        return false;
    out = m;
    return true;
}

MachineProfile Fanuc()
{
    MachineProfile p;
    p.key = QStringLiteral("fanuc");
    p.name = QStringLiteral("ファナック 0i-MF 型");
    return p;
}

MachineProfile Brother()
{
    MachineProfile p = Fanuc();
    p.key = QStringLiteral("brother");
    p.name = QStringLiteral("ブラザー型");
    p.repeat = RepeatWord::L0;
    p.pockets = 21;
    return p;
}

MachineProfile Mitsubishi()
{
    MachineProfile p = Fanuc();
    p.key = QStringLiteral("mitsubishi");
    p.name = QStringLiteral("三菱型");
    p.repeat = RepeatWord::L0;
    return p;
}

} // namespace

QString MachineProfileFolderName()
{
    return QStringLiteral("Machines");
}

std::vector<MachineProfile> MachineProfilePresets()
{
    return {Fanuc(), Brother(), Mitsubishi()};
}

MachineProfile DefaultMachineProfile()
{
    return Fanuc();
}

MachineProfile ParseMachineProfile(const QStringList& lines, const QString& path)
{
    MachineProfile p = DefaultMachineProfile();
    p.path = path;
    p.key = QFileInfo(path).completeBaseName();
    p.name = p.key;
    std::set<QString> seen;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const int line = static_cast<int>(i) + 1;
        QString text = lines[i];
        if (i == 0 && text.startsWith(QChar(0xFEFF)))
            text.remove(0, 1);
        const qsizetype hash = text.indexOf(u'#');
        if (hash >= 0)
            text.truncate(hash);
        text = text.trimmed();
        if (text.isEmpty())
            continue;
        const qsizetype eq = text.indexOf(u'=');
        if (eq < 0)
            Bad(path, line, text, QStringLiteral("a line is \u201ckey = value\u201d"));
        const QString key = text.left(eq).trimmed().toLower();
        const QString value = text.mid(eq + 1).trimmed();
        const QString upper = RemoveBlanks(value).toUpper();
        if (!seen.insert(key).second)
            Bad(path, line, key, QStringLiteral("the key is given twice"));
        const auto bad = [&](const QString& what) { Bad(path, line, key, what); };
        if (key == u"name") {
            if (value.isEmpty())
                bad(QStringLiteral("the name is empty"));
            p.name = value;
        } else if (key == u"repeat") {
            if (upper == u"K0")
                p.repeat = RepeatWord::K0;
            else if (upper == u"L0")
                p.repeat = RepeatWord::L0;
            else if (upper == u"NONE")
                p.repeat = RepeatWord::None;
            else
                bad(QStringLiteral("\u201c%1\u201d is none of K0, L0, none").arg(value));
        } else if (key == u"return") {
            if (upper == u"G98")
                p.returnLevel = ReturnLevel::Initial;
            else if (upper == u"G99")
                p.returnLevel = ReturnLevel::R;
            else
                bad(QStringLiteral("\u201c%1\u201d is neither G98 nor G99").arg(value));
        } else if (key == u"coolant") {
            const QStringList codes = upper.split(u'/');
            if (upper == u"OFF") {
                p.coolantOn = p.coolantOff = 0;
            } else if (codes.size() != 2 || !ReadMCode(codes[0], p.coolantOn) || !ReadMCode(codes[1], p.coolantOff) ||
                       p.coolantOn == p.coolantOff) {
                bad(QStringLiteral("\u201c%1\u201d is neither off nor two M codes, on/off, as M08/M09").arg(value));
            }
        } else if (key == u"comments") {
            if (upper == u"ASCII")
                p.comments = CommentStyle::Ascii;
            else if (upper == u"SHIFT_JIS" || upper == u"SJIS")
                p.comments = CommentStyle::ShiftJis;
            else if (upper == u"NONE")
                p.comments = CommentStyle::None;
            else
                bad(QStringLiteral("\u201c%1\u201d is none of ascii, shift_jis, none").arg(value));
        } else if (key == u"onumbers") {
            const QStringList ends = upper.split(u'-');
            int first = 0, last = 0;
            if (ends.size() != 2 || !ReadWhole(ends[0], 1, 99999999, first) || !ReadWhole(ends[1], 1, 99999999, last) ||
                first > last)
                bad(QStringLiteral("\u201c%1\u201d is no range of O-numbers from 1 to 99999999, as 1-7999").arg(value));
            p.oNumberFirst = first;
            p.oNumberLast = last;
        } else if (key == u"pockets") {
            if (!ReadWhole(upper, 1, 9999, p.pockets))
                bad(QStringLiteral("\u201c%1\u201d is no whole number from 1 to 9999").arg(value));
        } else if (key == u"layout") {
            if (upper == u"SUB")
                p.layout = ProgramLayout::SubPrograms;
            else if (upper == u"INLINE")
                p.layout = ProgramLayout::Inline;
            else
                bad(QStringLiteral("\u201c%1\u201d is neither sub nor inline").arg(value));
        } else if (key == u"sub_n_numbers") {
            if (!ReadYesNo(value, p.subProgramNNumbers))
                bad(QStringLiteral("\u201c%1\u201d is neither yes nor no").arg(value));
        } else if (key == u"rigid_tap_stop") {
            if (!ReadYesNo(value, p.stopSpindleForRigidTap))
                bad(QStringLiteral("\u201c%1\u201d is neither yes nor no").arg(value));
        } else if (key == u"safety" || key == u"first_return") {
            if (!IsBlock(upper))
                bad(QStringLiteral("\u201c%1\u201d is no block of addresses and numbers").arg(value));
            (key == u"safety" ? p.safetyLine : p.firstToolReturn) = upper;
        } else if (key == u"end") {
            QStringList blocks;
            for (const QString& block : value.split(u';')) {
                const QString b = RemoveBlanks(block).toUpper();
                if (b.isEmpty())
                    continue;
                if (!IsBlock(b))
                    bad(QStringLiteral("\u201c%1\u201d is no block of addresses and numbers").arg(block.trimmed()));
                blocks.append(b);
            }
            if (blocks.isEmpty() || !(blocks.last().endsWith(u"M30") || blocks.last().endsWith(u"M02")))
                bad(QStringLiteral("the last block must end the program with M30 or M02"));
            p.end = blocks;
        } else {
            bad(QStringLiteral("no such key; the keys are name, repeat, return, coolant, comments, onumbers, pockets, "
                               "layout, sub_n_numbers, safety, first_return, end, rigid_tap_stop"));
        }
    }
    return p;
}

MachineProfile LoadMachineProfile(const QString& path)
{
    return ParseMachineProfile(LoadTextFile(path), path);
}

QStringList MachineProfileFileKeys(const QString& folder)
{
    QStringList keys;
    if (folder.isEmpty())
        return keys;
    const QStringList files = QDir(folder).entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name);
    for (const QString& file : files)
        keys.append(QFileInfo(file).completeBaseName());
    return keys;
}

MachineProfile ResolveMachineProfile(const QString& nameOrFile, const QString& folder)
{
    if (nameOrFile.contains(u'/') || nameOrFile.contains(QDir::separator()) || nameOrFile.endsWith(u".txt"))
        return LoadMachineProfile(nameOrFile);
    // The folder's file first: the shop's edit of a preset is the one it means.
    if (!folder.isEmpty() && !nameOrFile.isEmpty()) {
        const QString file = QDir(folder).filePath(nameOrFile + QStringLiteral(".txt"));
        if (QFileInfo(file).isFile())
            return LoadMachineProfile(file);
    }
    for (const MachineProfile& preset : MachineProfilePresets())
        if (preset.key.compare(nameOrFile, Qt::CaseInsensitive) == 0 || preset.name == nameOrFile)
            return preset;
    QStringList choices;
    for (const MachineProfile& preset : MachineProfilePresets())
        choices.append(preset.key);
    for (const QString& key : MachineProfileFileKeys(folder))
        if (!choices.contains(key))
            choices.append(key);
    throw BorvaneError(QStringLiteral("There is no machine profile \u201c%1\u201d: choose one of %2, or give a profile file.")
                           .arg(nameOrFile, choices.join(QStringLiteral(", "))),
                       ErrorKind::BadValue);
}

void CheckProfileONumbers(const MachineProfile& profile, int mainONumber, int firstSub, int subCount)
{
    const auto outside = [&](qint64 n) { return n < profile.oNumberFirst || n > profile.oNumberLast; };
    const QString range = QStringLiteral("%1 to %2").arg(profile.oNumberFirst).arg(profile.oNumberLast);
    if (outside(mainONumber))
        throw BorvaneError(QStringLiteral("The main program's O-number O%1 lies outside the O-numbers %2 that the machine "
                                          "profile \u201c%3\u201d allows (O8000-O9999 hold the control's own programs on "
                                          "many controls). Choose another main O-number or edit the profile's onumbers.")
                               .arg(mainONumber)
                               .arg(range, profile.name),
                           ErrorKind::BadValue, profile.path);
    const qint64 last = qint64(firstSub) + (subCount > 0 ? subCount - 1 : 0);
    if (subCount > 0 && (outside(firstSub) || outside(last)))
        throw BorvaneError(QStringLiteral("The sub programs' O-numbers O%1 to O%2 leave the O-numbers %3 that the machine "
                                          "profile \u201c%4\u201d allows (O8000-O9999 hold the control's own programs on "
                                          "many controls). Choose another sub O-number or edit the profile's onumbers.")
                               .arg(firstSub)
                               .arg(last)
                               .arg(range, profile.name),
                           ErrorKind::BadValue, profile.path);
}
