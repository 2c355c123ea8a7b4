#pragma once

// The text of one hole callout of a drawing, JIS or shop practice ("4-φ6.6キリ φ11深ザグリ6.5")
// or ASME ("4X ⌀6.6 THRU ⌴⌀11 ↧6.5"), read to what it asks for. The text comes decoded, its
// formatting codes removed and the GD&T font's letters already mapped to ⌀ ⌴ ⌵ ↧.
//
// A callout is read whole or not at all: any part that is not understood, or two parts that
// contradict each other, leave the whole text not understood with the reason, so a hole is never
// machined after half of what the drawing asks.

#include <QString>
#include <QStringView>

#include <optional>

enum class CalloutKind { Drilled, Reamed, Counterbore, Countersink, Tapped };

struct ThreadCallout {
    bool inch = false;
    double nominal = 0;      // major diameter in mm (#10 = 0.190 in = 4.826 mm, 1/4 = 6.35 mm)
    double pitch = 0;        // mm; inch threads 25.4 / threads per inch
    bool pitchGiven = false; // "M10×1.25" said it; "M10" takes the coarse pitch of the size
    QString designation;     // normalised: "M10x1.25", "M6", "#10-32 UNF", "1/4-20 UNC"
};

struct HoleCallout {
    int count = 1;                        // "4-", "4×", "4X", "(4)", "4 PLCS", "TYP 4 PLCS", "4 か所", "4ヶ所"
    bool countGiven = false;
    CalloutKind kind = CalloutKind::Drilled;
    double dia = 0;                       // the hole's own diameter (drill/ream); 0 when the callout names none
                                          // (a tapped hole's drill is tapDrillDia, never dia)
    bool through = false;                 // キリ, 通し, 貫通, THRU, or a bare thread ("M6" is through)
    std::optional<double> depth;          // blind: full-diameter depth of the hole, or complete-thread depth of a tap
                                          // neither through nor depth: the callout does not say
    QString fit;                          // "H7" (a fit class means ream, never a plain drill)
    std::optional<double> counterboreDia, counterboreDepth;
    std::optional<double> countersinkDia;
    double countersinkAngle = 90;         // degrees, 90 unless said ("⌵φ13×90°", "皿φ13 82°")
    std::optional<ThreadCallout> thread;
    std::optional<double> tapDrillDia, tapDrillDepth;   // 下穴φ6.8 深20
    bool backSide = false;                // 裏ザグリ, 裏皿, 裏座ぐり: needs another setup
};

struct CalloutParse {
    enum class Status { NotACallout, Understood, NotUnderstood };
    Status status = Status::NotACallout;
    HoleCallout callout;     // when Understood
    QString problem;         // when NotUnderstood: what could not be read, in plain English, quoting the part
};

// Reads one callout text. A text with no sign of a hole callout (a title, a note, "材質 SS400",
// "A部詳細", a bare number) is NotACallout. A text that looks like one (a diameter mark with a number,
// a thread designation, a hole word: キリ 通し 貫通 ザグリ 皿 タップ リーマ THRU ...) but has any part that
// is not understood is NotUnderstood: a callout is never partly applied.
CalloutParse ParseHoleCallout(QStringView text);

// The text in the parser's canonical form (exposed for tests and for messages): NFKC (full-width digits
// and letters to ASCII), every diameter mark (%%c, %%C, φ, Φ, ϕ, ⌀, ∅, Ø, ø) as one mark (φ), dashes
// (ー − – — ‐ -) as '-' (ー only where it follows no kana, so リーマ keeps its own), multipliers (× x X *)
// as × where they stand between a count or size and a number, a diameter mark, a thread or '#'
// (with the blanks around them dropped), runs of blanks (incl. full-width space and '\n') as one.
QString NormaliseCalloutText(QStringView text);

// Coarse pitch of an ISO metric thread (JIS B 0205), M1 to M64; 0 when the size has none.
double CoarsePitch(double nominal);
