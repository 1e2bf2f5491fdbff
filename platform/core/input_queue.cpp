// The window's input queue (input_queue.h), and peekmessage, the game's reader of it.
#include "input_queue.h"

#include "canvas.h"

#include <algorithm>

namespace plat {

bool accepts(unsigned char filter, const ExMessage& message)
{
    const bool mouse = message.message >= 0x0200 && message.message <= 0x020E;
    const bool key = message.message >= 0x0100 && message.message <= 0x0109;
    return (mouse && (filter & EX_MOUSE)) || (key && (filter & EX_KEY)) ||
           (!mouse && !key && filter == EX_ALL);
}

void InputQueue::push(const ExMessage& message)
{
    std::lock_guard lock(mutex_);
    if (message.message == WM_MOUSEMOVE && !messages_.empty() && messages_.back().message == WM_MOUSEMOVE) {
        messages_.back() = message;
        return;
    }
    if (messages_.size() >= capacity) messages_.pop_front();
    messages_.push_back(message);
}

std::optional<ExMessage> InputQueue::pop(unsigned char filter)
{
    std::lock_guard lock(mutex_);
    auto it = std::find_if(messages_.begin(), messages_.end(),
                           [filter](const ExMessage& m) { return accepts(filter, m); });
    if (it == messages_.end()) return std::nullopt;
    ExMessage m = *it;
    messages_.erase(it);
    return m;
}

std::optional<ExMessage> InputQueue::peek(unsigned char filter) const
{
    std::lock_guard lock(mutex_);
    auto it = std::find_if(messages_.begin(), messages_.end(),
                           [filter](const ExMessage& m) { return accepts(filter, m); });
    if (it == messages_.end()) return std::nullopt;
    return *it;
}

std::size_t InputQueue::size() const
{
    std::lock_guard lock(mutex_);
    return messages_.size();
}

void InputQueue::clear()
{
    std::lock_guard lock(mutex_);
    messages_.clear();
}

// Written by the threads that deliver input, so it lives until the process ends: never destroyed.
InputQueue& input_queue()
{
    static InputQueue* const queue = new InputQueue;
    return *queue;
}

}  // namespace plat

// The game's reader of the queue.
bool peekmessage(ExMessage* msg, unsigned char filter, bool removemsg)
{
    plat::enter();
    auto m = removemsg ? plat::input_queue().pop(filter) : plat::input_queue().peek(filter);
    if (!m) return false;
    if (msg) *msg = *m;
    return true;
}
