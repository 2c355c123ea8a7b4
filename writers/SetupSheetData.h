#pragma once

// What the setup sheet (段取り表) shows: the drawing, the hole map and the tools in the order
// they are used. Plain data, free of Qt Gui, so the run builds it and any front end writes it.

#include "features/ToolTable.h"
#include "writers/HoleMapData.h"

#include <QString>

#include <cstddef>
#include <optional>
#include <vector>

// One tool of the sheet's list.
struct SetupSheetRow {
    int T = 0;
    QString name;                 // the shop's name for the tool
    ToolKind kind = ToolKind::Drill;
    double dia = 0;               // tool diameter; a tap's nominal thread diameter
    std::optional<double> pitch;  // taps
    bool through = false;         // the table says "through"; bottomZ is then the computed Z
    double bottomZ = 0;           // Z of the bottom (the deepest, where it machines several depths)
    std::vector<double> bottoms;  // every depth it machines, shallowest first (empty: bottomZ alone)
    size_t count = 0;             // positions the tool machines
    std::optional<double> seconds; // the control simulator's estimate, its tool change included
    double S = 0;                 // spindle speed, min^-1
    double F = 0;                 // feed, mm/min (a tap's S x pitch where its row leaves F empty)
    int H = 0;                    // tool length offset
    // Each distinct callout the tool's places were read from, in the order of its places; an
    // empty text stands for places the drawing says nothing of.
    std::vector<QString> callouts;
};

struct SetupSheet {
    QString drawing;  // the drawing's file name, as the title shows it
    QString date;     // the date as the sheet shows it, worded by the caller
    double thickness = 0; // plate thickness in mm, shown when above 0
    HoleMap map;
    std::vector<SetupSheetRow> rows; // in machining order
    std::vector<QString> unassigned; // a line per hole not machined: place, reason, callout
    // The NC set's estimated cycle time and tool changes (the simulator's rates), when written.
    std::optional<double> seconds;
    int toolChanges = 0;
};
