// The window's input queue: the backend's thread pushes, the game's main thread polls.
// Keeps every kind of message in order, merges consecutive mouse moves into the latest (as
// Windows does, so a slow reader never falls behind the pointer) and is bounded.
//
// Owned by: platform core. Thread-safe.
#pragma once

#include "graphics.h"

#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>

namespace plat {

class InputQueue {
public:
    static constexpr std::size_t capacity = 1024;

    // Adds a message; a mouse move right after a queued mouse move replaces it. When the queue
    // is full the oldest message is dropped.
    void push(const ExMessage& message);
    // Removes and returns the oldest message accepted by the filter, if any.
    std::optional<ExMessage> pop(unsigned char filter);
    // The same without removing it.
    std::optional<ExMessage> peek(unsigned char filter) const;
    std::size_t size() const;
    void clear();

private:
    mutable std::mutex mutex_;
    std::deque<ExMessage> messages_;
};

// Whether a message passes a peekmessage filter (EX_MOUSE, EX_KEY, or EX_ALL).
bool accepts(unsigned char filter, const ExMessage& message);

// The window's one queue.
InputQueue& input_queue();

}  // namespace plat
