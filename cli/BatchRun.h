#pragma once

// One drawing's run as borvane-batch tells it: the run's events, the writers' questions and
// what was left out, on standard output and standard error.

#include "cli/BatchOptions.h"
#include "extract/BorvaneSession.h"
#include "platform/UserInteraction.h"

#include <QString>

#include <cstdio>
#include <memory>

enum Status { Success = 0, WriterFailed = 1, BadInput = 2, NoCircles = 3, Unassigned = 4, Differences = 5 };

// `text` on `stream` with a line end, in the locale's encoding, at once.
void Print(std::FILE* stream, const QString& text);

// The run works with absolute paths, as a drop delivers them; a relative one names a file of
// the folder the command was started in.
QString AbsolutePath(const QString& path);

// The writers' warnings and errors go to standard error; their questions are answered from
// --yes (`yes`), and said so there too.
std::unique_ptr<UserInteraction> MakeBatchInteraction(bool yes);

// Runs the drawing at the absolute `path` with the session's O-numbers and says what it did;
// returns its exit status.
int RunDrawing(BorvaneSession& session, const Options& options, const QString& path, UserInteraction& ui);
