// The window's input queue (input_queue.h), and peekmessage, the game's reader of it.
#include "input_queue.h"

#include "canvas.h"

#include <algorithm>

namespace plat {

// Holds messages between the thread that delivers them and the game that polls for them. push
// stamps each message with a running number; pop and peek scan from the oldest for the first one
// that accepts lets through, so messages of another kind keep their place. mark and
// drop_presses_since use the numbers to discard presses made after a chosen moment. Every
// InputQueue method takes the one mutex, and peekmessage reaches the queue through input_queue.
bool accepts(unsigned char filter, const ExMessage& message)
{
    const bool mouse = message.message >= 0x0200 && message.message <= 0x020E;
    const bool key = message.message >= 0x0100 && message.message <= 0x0109;
    // A message that is neither mouse nor key passes only when the filter equals EX_ALL, so a
    // narrower filter leaves it queued.
    return (mouse && (filter & EX_MOUSE)) || (key && (filter & EX_KEY)) ||
           (!mouse && !key && filter == EX_ALL);
}

bool is_press(const ExMessage& message)
{
    switch (message.message) {
    case WM_KEYDOWN:
    case 0x0104:  // WM_SYSKEYDOWN
    case WM_LBUTTONDOWN:
    case 0x0203:  // WM_LBUTTONDBLCLK
    case WM_RBUTTONDOWN:
    case 0x0206:  // WM_RBUTTONDBLCLK
    case 0x0207:  // WM_MBUTTONDOWN
    case 0x0209:  // WM_MBUTTONDBLCLK
        return true;
    default: return false;
    }
}

void InputQueue::push(const ExMessage& message)
{
    std::lock_guard lock(mutex_);
    ++pushed_;
    if (message.message == WM_MOUSEMOVE && !messages_.empty() && messages_.back().message.message == WM_MOUSEMOVE) {
        // The merged move takes the new number, so it counts as pushed after a mark taken between
        // the two moves.
        messages_.back() = {message, pushed_};
        return;
    }
    if (messages_.size() >= capacity) messages_.pop_front();
    messages_.push_back({message, pushed_});
}

std::optional<ExMessage> InputQueue::pop(unsigned char filter)
{
    std::lock_guard lock(mutex_);
    auto it = std::find_if(messages_.begin(), messages_.end(),
                           [filter](const Entry& e) { return accepts(filter, e.message); });
    if (it == messages_.end()) return std::nullopt;
    ExMessage m = it->message;
    messages_.erase(it);
    return m;
}

std::optional<ExMessage> InputQueue::peek(unsigned char filter) const
{
    std::lock_guard lock(mutex_);
    auto it = std::find_if(messages_.begin(), messages_.end(),
                           [filter](const Entry& e) { return accepts(filter, e.message); });
    if (it == messages_.end()) return std::nullopt;
    return it->message;
}

std::size_t InputQueue::size() const
{
    std::lock_guard lock(mutex_);
    return messages_.size();
}

void InputQueue::clear()
{
    std::lock_guard lock(mutex_);
    // pushed_ is not reset, so marks taken before a clear still compare correctly.
    messages_.clear();
}

std::uint64_t InputQueue::mark() const
{
    std::lock_guard lock(mutex_);
    return pushed_;
}

void InputQueue::drop_presses_since(std::uint64_t mark)
{
    std::lock_guard lock(mutex_);
    // With a mark of 5, a waiting key press numbered 6 goes, while its release numbered 7 and a
    // press numbered 5 stay.
    std::erase_if(messages_, [mark](const Entry& e) { return e.number > mark && is_press(e.message); });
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
