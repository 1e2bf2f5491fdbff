// The window's input queue: the backend's thread pushes, the game's main thread polls.
// Keeps every kind of message in order, merges consecutive mouse moves into the latest (as
// Windows does, so a slow reader never falls behind the pointer) and is bounded.
//
// Owned by: platform core. Thread-safe.
#pragma once

#include "graphics.h"

#include <cstddef>
#include <cstdint>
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

    // The number of messages pushed so far: a mark that drop_presses_since takes.
    std::uint64_t mark() const;
    // Drops the presses (is_press) pushed after `mark` that still wait; every other message
    // stays, so the pointer still moves and every press already taken still ends.
    void drop_presses_since(std::uint64_t mark);

private:
    struct Entry {
        ExMessage message;
        std::uint64_t number;  // counted from 1 in the order pushed
    };
    mutable std::mutex mutex_;
    std::deque<Entry> messages_;
    std::uint64_t pushed_ = 0;
};

// Whether a message passes a peekmessage filter (EX_MOUSE, EX_KEY, or EX_ALL).
bool accepts(unsigned char filter, const ExMessage& message);

// Whether a message is a press: a key or a mouse button going down.
bool is_press(const ExMessage& message);

// The window's one queue.
InputQueue& input_queue();

}  // namespace plat
