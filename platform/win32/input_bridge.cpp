/*
 * Packs a window event into an ExMessage, narrowing position, wheel and key code, and pushes it
 * onto input_queue().
 */
#include "input_bridge.h"

#include "input_queue.h"

namespace plat::win {

void push_input(unsigned short message, int x, int y, int wheel, int vk) {
    ExMessage m;
    m.message = message;
    m.x = static_cast<short>(x);
    m.y = static_cast<short>(y);
    m.wheel = static_cast<short>(wheel);
    m.vkcode = static_cast<unsigned char>(vk);
    input_queue().push(m);
}

}  // namespace plat::win
