/*
 * Splits work between the calling thread and helpers in three ways: a fixed list of jobs, a shared
 * counter of indexes, and alternate pieces of text written in order. The counter version runs its
 * two takers through the job list, which stores exceptions until the helpers are joined. The
 * ordered version has its own helper and passes text through a small ring of slots guarded by one
 * mutex.
 */
#include "util/Parallel.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <stop_token>
#include <system_error>
#include <thread>
#include <vector>

void RunTogether(std::initializer_list<std::function<void()>> jobs)
{
    const std::function<void()>* const parts = jobs.begin();
    const size_t count = jobs.size();
    if (count == 0)
        return;
    // One element per part, sized before any thread starts, so parts store errors without a lock.
    std::vector<std::exception_ptr> errors(count);
    std::vector<std::thread> helpers;
    // Room is made while no thread runs: a failed reallocation later would destroy joinable
    // threads and end the program.
    helpers.reserve(count - 1);
    size_t started = 1; // parts [1, started) run on helpers
    for (; started < count; ++started) {
        try {
            // The index is captured by value because the loop goes on changing it.
            helpers.emplace_back([&errors, parts, started] {
                try {
                    parts[started]();
                } catch (...) {
                    errors[started] = std::current_exception();
                }
            });
        } catch (const std::system_error&) {
            break; // the rest runs here
        }
    }
    // Runs part 0 and the parts left without a thread: with four parts and a failure at started =
    // 2, this thread runs 0, 2 and 3.
    for (size_t k = 0; k < count; ++k) {
        if (k != 0 && k < started)
            continue;
        try {
            parts[k]();
        } catch (...) {
            errors[k] = std::current_exception();
        }
    }
    // Joining comes before the rethrow, since helpers still use the local errors.
    for (std::thread& helper : helpers)
        helper.join();
    for (const std::exception_ptr& error : errors)
        if (error)
            std::rethrow_exception(error);
}

void ForEachTogether(size_t count, const std::function<void(size_t)>& job)
{
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    const auto take = [&] {
        // The atomic increment gives each index to one taker; an index drawn after a failure is
        // dropped.
        for (size_t k = next++; k < count && !failed; k = next++) {
            try {
                job(k);
            } catch (...) {
                failed = true;
                throw;
            }
        }
    };
    if (count < 2)
        take();
    else
        RunTogether({take, take});
}

void FormatPiecesInOrder(size_t count, size_t piece, const std::function<void(size_t, size_t, std::string&)>& format,
                         const std::function<void(std::string&)>& write)
{
    piece = std::max<size_t>(piece, 1);
    // Rounds up: 10 items in pieces of 4 make 3 pieces, the last being [8, 10).
    const size_t pieces = count / piece + (count % piece != 0);
    const auto range = [&](size_t p, std::string& out) { format(p * piece, std::min(count, (p + 1) * piece), out); };
    std::string here;
    if (pieces < 2) {
        if (count > 0) {
            range(0, here);
            write(here);
        }
        return;
    }
    // The helper formats the odd pieces into a ring of slots; a slot's text belongs to the
    // helper while the slot is empty and to the calling thread while it is full.
    struct Slot {
        std::string text;
        bool full = false;
    };
    constexpr size_t kSlots = 3;
    std::array<Slot, kSlots> slots;
    std::mutex mutex;
    std::condition_variable_any changed;
    std::exception_ptr helperError; // set under the mutex
    bool waitingFailed = false;
    {
        std::jthread helper([&](std::stop_token stop) {
            try {
                // Pieces 1, 3 and 5 go to slots 0, 1 and 2, and piece 7 waits for slot 0 again.
                for (size_t p = 1, n = 0; p < pieces && !stop.stop_requested(); p += 2, ++n) {
                    Slot& slot = slots[n % kSlots];
                    {
                        std::unique_lock lock(mutex);
                        // False means a stop was requested while the slot was still full.
                        if (!changed.wait(lock, stop, [&slot] { return !slot.full; }))
                            return;
                    }
                    slot.text.clear();
                    range(p, slot.text);
                    {
                        std::lock_guard lock(mutex);
                        slot.full = true;
                    }
                    changed.notify_all();
                }
            } catch (...) {
                {
                    std::lock_guard lock(mutex);
                    helperError = std::current_exception();
                }
                changed.notify_all();
            }
        });
        // On a throw from here on, the helper is asked to stop and joined as it goes.
        for (size_t p = 0, n = 0; p < pieces; ++p) {
            if (p % 2 == 0) {
                here.clear();
                range(p, here);
                write(here);
                continue;
            }
            Slot& slot = slots[n++ % kSlots];
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return slot.full || helperError; });
                // A full slot is written even after a helper error, so pieces finished before the
                // failure still come out in order.
                if (!slot.full) {
                    waitingFailed = true;
                    break;
                }
            }
            write(slot.text);
            {
                std::lock_guard lock(mutex);
                slot.full = false;
            }
            changed.notify_all();
        }
    }
    // The helper has been joined by now, so its error is read without the mutex.
    if (waitingFailed)
        std::rethrow_exception(helperError);
}
