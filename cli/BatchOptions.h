#pragma once

// The command line of borvane-batch: every option is defined once, in the table of
// BatchOptions.cpp, with its value's name and its help; the help, the parse and the checks all
// read that table.

#include "extract/BorvaneSession.h"
#include "util/ONumber.h"

#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>

struct Options {
    RunInputs inputs;
    std::optional<QString> textName, excelName, templatesDir;
    int mainONumber = kDefaultMainONumber;
    int subONumber = kDefaultSubONumber;
    bool yes = false;
    bool list = false;
    std::optional<QString> picture;
    QSize pictureSize;
    std::optional<QString> tools;
    std::optional<QString> machine; // --machine NAME|FILE
    std::optional<double> thickness;
    std::optional<QString> setupSheet;
    std::optional<QString> checkNc; // the NC program to check against the one drawing
    bool help = false;
    bool version = false;
    bool initTemplates = false;
    QStringList drawings;
};

// What is wrong with the command line, worded for "borvane-batch: TEXT".
struct UsageError {
    QString text;
};

// Reads the arguments (the program's name first) into Options and checks every value, the
// options given together and the drawings' count; throws UsageError naming the first fault.
// A drawing named after "--" may look like an option.
Options ParseArguments(const QStringList& args);

// The --help text, made from the option table.
QString HelpText();
