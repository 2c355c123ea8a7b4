#pragma once

// Work shared between the calling thread and helper threads, for the steps of a run that
// split into independent parts (the machine has more than one core). Every function returns
// only once each part has ended, so no thread outlives the call; an exception from any part
// goes on to the caller after all parts have ended (the first one in the order of the parts).

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <string>

// Runs every job at the same time: the first on the calling thread, each other on a thread of
// its own (or, when no thread can be made, on the calling thread after the first).
void RunTogether(std::initializer_list<std::function<void()>> jobs);

// Calls job(k) once for every k in [0, count), on the calling thread and a helper thread at
// once, each taking the next k whenever it is free. Once a job has thrown, no further k is
// begun; the jobs under way end, and the error goes on.
void ForEachTogether(size_t count, const std::function<void(size_t)>& job);

// Formats count items in pieces of piece items, every other piece on a helper thread, and
// hands each piece's text to write on the calling thread, in order: the same bytes as
// formatting them all in one go. format(begin, end, out) appends the text of items [begin,
// end) to out and must touch nothing shared but what it reads; it may run on either thread.
// A few pieces at most wait to be written. When write throws, the helper stops after the piece
// it is formatting and the exception goes on.
void FormatPiecesInOrder(size_t count, size_t piece, const std::function<void(size_t, size_t, std::string&)>& format,
                         const std::function<void(std::string&)>& write);
