#pragma once

#include <QList>
#include <QString>

// What one run did, as the window tells it in its final message: written where, skipped by
// the user's answer, failed and why, and what the reader left out.
struct OutputReport {
    enum class Kind { TextReport, Workbook, NcPrograms };
    enum class Status { Written, SkippedByAnswer, NotWritten, Failed };
    Kind kind = Kind::TextReport;
    Status status = Status::NotWritten;
    QString path;   // the file or folder
    QString reason; // why it failed, worded for the user
    // The NC programs' O-numbers as written: the main program's, the first and last sub
    // program's; 0 for other outputs.
    int mainONumber = 0, firstSubONumber = 0, lastSubONumber = 0;
};

struct RunReport {
    enum class Ending { Succeeded, Failed, NoCircles, Error, Cancelled };
    QString drawing;
    Ending ending = Ending::Succeeded;
    QString error; // the error that ended the run, worded for the user
    QList<OutputReport> outputs;
    int unmergedRanges = 0; // merged cells of the workbook split because circles were written into them
    QString note; // what the reader left out, or empty
    size_t notMachined = 0; // holes of the feature mode that no program machines
    bool valuesRefused = false; // the run was refused for its O-numbers before writing anything
};
